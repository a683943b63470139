/*
 * Keeps a text file as a list of lines and writes it back with CR LF after each one. The entries
 * of lines_ are views, into text_ for loaded lines and into added_ for lines put in later, so the
 * characters in both must stay where they are while lines_ refers to them. Loading replaces the
 * whole list; deleting drops only the view, not its text.
 */
#include "platform/string_list.h"

#include <cstring>

#include "platform/exceptions.h"
#include "platform/file_rewrite.h"

namespace qvn {

void TStringList::LoadFromFile(FileSystem& files, const std::string& path) {
  std::string text;
  if (files.ReadWholeFile(path, &text) != 0)
    throw EFOpenError(Format("Cannot open file %s", {path}));
  // Reached only after a successful read, so a failed load leaves the old list intact.
  lines_.clear();
  added_.clear();
  text_ = std::move(text);
  const char* p = text_.data();
  const char* nul = static_cast<const char*>(std::memchr(p, '\0', text_.size()));
  held_nul_ = nul != nullptr;
  const char* end = held_nul_ ? nul : p + text_.size();
  while (p < end) {
    const char* q = p;
    while (q < end && *q != '\r' && *q != '\n') ++q;
    lines_.emplace_back(p, static_cast<size_t>(q - p));
    // CR LF is one break, as is a lone CR or LF: "a\r\n\nb" gives "a", "" and "b". A break at the
    // very end adds no empty line.
    if (q < end && *q == '\r' && q + 1 < end && q[1] == '\n') ++q;
    p = q + 1;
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
  std::string line;  // one buffer for every line compared
  for (size_t i = 0; i < lines_.size(); ++i) {
    line.assign(lines_[i].data(), lines_[i].size());
    if (locale.AnsiCompareText(line, s) == 0) return static_cast<int>(i);
  }
  return -1;
}

void TStringList::Add(const std::string& s) { lines_.push_back(Store(s)); }

void TStringList::Insert(int index, const std::string& s) {
  // An index equal to Count() is accepted and appends.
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
