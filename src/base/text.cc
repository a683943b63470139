#include "base/text.h"

#include <cstdint>
#include <cstring>

namespace qvn {
namespace {

bool IsPlain(std::string_view s) {
  return NextNonPrintable(s.data(), s.data() + s.size()) == s.data() + s.size();
}

// ASCII letters to upper case; every other byte as it is.
unsigned char FoldAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }

}  // namespace

size_t Pos(const std::string& sub, const std::string& s) {
  if (sub.empty()) return 0;
  size_t at = s.find(sub);
  return at == std::string::npos ? 0 : at + 1;
}

size_t LastCharIndex(Locale& locale, const std::string& s, char c) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == c)
      last = i;
    else if (locale.IsLeadByte(s[i]))
      ++i;  // a second byte that happens to equal c is not c
  }
  return last;
}

bool IsCharStart(Locale& locale, const std::string& s, size_t index) {
  size_t i = 0;
  while (i < index && i < s.size()) i += locale.IsLeadByte(s[i]) ? 2 : 1;
  return i == index || index >= s.size();
}

std::string Format(const std::string& pattern, std::initializer_list<std::string> args) {
  std::string result;
  auto arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
      result += *arg++;
      ++i;
    } else {
      result += pattern[i];
    }
  }
  return result;
}

CaseBlindShortcut::CaseBlindShortcut(std::string_view text) : text_(text), plain_(IsPlain(text)) {}

CaseBlindShortcut::Answer CaseBlindShortcut::Compare(std::string_view other) const {
  const size_t size = other.size();
  if (size == text_.size() && std::memcmp(other.data(), text_.data(), size) == 0) return kEqual;
  if (!plain_ || !IsPlain(other)) return kAskLocale;
  return ComparePrintable(other);
}

CaseBlindShortcut::Answer CaseBlindShortcut::ComparePrintable(std::string_view other) const {
  if (!plain_) return other == text_ ? kEqual : kAskLocale;
  const size_t size = other.size();
  if (size != text_.size()) return kUnequal;
  if (std::memcmp(other.data(), text_.data(), size) == 0) return kEqual;
  for (size_t i = 0; i < size; ++i) {
    if (FoldAscii(static_cast<unsigned char>(other[i])) !=
        FoldAscii(static_cast<unsigned char>(text_[i])))
      return kUnequal;
  }
  return kAskLocale;
}

}  // namespace qvn
