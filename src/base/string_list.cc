#include "base/string_list.h"

#include <cstring>

#include "base/exceptions.h"
#include "base/file_rewrite.h"
#include "base/text.h"

namespace qvn {

void TStringList::LoadFromFile(FileSystem& files, const std::string& path) {
  std::string text;
  if (files.ReadWholeFile(path, &text) != 0)
    throw EFOpenError(Format("Cannot open file %s", {path}));
  lines_.clear();
  added_.clear();
  text_ = std::move(text);
  const char* p = text_.data();
  const char* nul = static_cast<const char*>(std::memchr(p, '\0', text_.size()));
  held_nul_ = nul != nullptr;
  const char* end = held_nul_ ? nul : p + text_.size();
  // One slot per LF, and room for an edit: no growth, which would hold the
  // old and the new array at once, for CR LF and LF files.
  size_t lf_count = 0;
  for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', end - q))); ++q)
    ++lf_count;
  lines_.reserve(lf_count + 2);
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
    if (!lf) lf = end;
    // Lone CRs before the LF end lines of their own.
    const char* cr;
    while ((cr = static_cast<const char*>(std::memchr(p, '\r', lf - p)))) {
      if (cr + 1 == lf && lf < end) break;  // the CR of a CR LF pair
      lines_.emplace_back(p, static_cast<size_t>(cr - p));
      p = cr + 1;
    }
    if (lf == end) {
      if (p < end) lines_.emplace_back(p, static_cast<size_t>(end - p));
      break;
    }
    size_t length = static_cast<size_t>(lf - p);
    if (length > 0 && lf[-1] == '\r') --length;
    lines_.emplace_back(p, length);
    p = lf + 1;
  }
}

void TStringList::SaveToFile(FileSystem& files, const std::string& path) const {
  TFileRewrite rewrite(files, path);
  for (std::string_view line : lines_) {
    rewrite.Write(line.data(), line.size());
    rewrite.Write("\r\n", 2);
  }
  rewrite.Commit();
}

std::string TStringList::Get(int index) const {
  CheckIndex(index, Count() - 1);
  return std::string(lines_[index]);
}

int TStringList::IndexOf(Locale& locale, const std::string& s) const {
  const CaseBlindShortcut shortcut(s);
  std::string line;  // one buffer for every line the locale compares
  for (size_t i = 0; i < lines_.size(); ++i) {
    switch (shortcut.Compare(lines_[i])) {
      case CaseBlindShortcut::kEqual:
        return static_cast<int>(i);
      case CaseBlindShortcut::kUnequal:
        break;
      case CaseBlindShortcut::kAskLocale:
        line.assign(lines_[i].data(), lines_[i].size());
        if (locale.AnsiCompareText(line, s) == 0) return static_cast<int>(i);
        break;
    }
  }
  return -1;
}

void TStringList::Add(const std::string& s) { lines_.push_back(Store(s)); }

void TStringList::Insert(int index, const std::string& s) {
  CheckIndex(index, Count());
  lines_.insert(lines_.begin() + index, Store(s));
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count() - 1);
  lines_.erase(lines_.begin() + index);
}

void TStringList::CheckIndex(int index, int limit) const {
  if (index < 0 || index > limit)
    throw Exception(Format("List index out of bounds (%s)", {std::to_string(index)}));
}

std::string_view TStringList::Store(const std::string& s) {
  added_.push_back(s);
  return added_.back();
}

}  // namespace qvn
