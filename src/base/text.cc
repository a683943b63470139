#include "base/text.h"

#include <cpuid.h>
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace qvn {

const char* NextNonPrintable(const char* p, const char* end) {
  constexpr uint32_t kOnes = 0x01010101u, kHighs = 0x80808080u;
  while (end - p >= 4) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    // Some byte below 0x20, or some byte above 0x7E: each test is exact for
    // whether the word holds such a byte, not for which one it is.
    const uint32_t below = (w - 0x20 * kOnes) & ~w & kHighs;
    const uint32_t above = ((w + kOnes) | w) & kHighs;
    if (below | above) break;
    p += 4;
  }
  while (p < end && static_cast<unsigned char>(*p - 0x20) <= 0x7E - 0x20) ++p;
  return p;
}

// Only this function is compiled for SSE2, so that the tool still runs on
// a processor without it, where it is never called.
__attribute__((target("sse2"))) const char* NextNonPrintableBySse2(const char* p, const char* end) {
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Compared as signed bytes, those from 0x80 up are below 0x20 as well.
    const int found =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(bytes, space), _mm_cmpeq_epi8(bytes, del)));
    if (found) return p + __builtin_ctz(static_cast<unsigned>(found));
    p += 16;
  }
  return NextNonPrintable(p, end);
}

NonPrintableFinder FastestNonPrintableFinder() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  const bool sse2 = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & bit_SSE2);
  return sse2 ? NextNonPrintableBySse2 : NextNonPrintable;
}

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
