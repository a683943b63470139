#include "model/string_list.h"

#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>

#include "base/exceptions.h"
#include "base/file_rewrite.h"
#include "base/text.h"

namespace qvn {

void TStringList::LoadFromFile(FileSystem& files, const std::string& path) {
  std::string text;
  Win32Error rc = kErrorSuccess;
  // Memory running out while the file is read or split into lines, or a
  // file longer than a string holds, is a file that cannot be read: the
  // same error as any other, with its code, never a library fault that
  // names no file.
  try {
    rc = files.ReadWholeFile(path, &text);
    if (rc == kErrorSuccess) SetText(std::move(text));
  } catch (const Exception&) {
    throw;
  } catch (const std::exception&) {
    rc = kErrorNotEnoughMemory;
  }
  if (rc != kErrorSuccess) throw EFOpenError(Format("Cannot open file %s", {path}), rc);
}

void TStringList::SetText(std::string text) {
  lines_.clear();
  added_.clear();
  text_ = std::move(text);
  const char* const begin = text_.data();
  const char* end = begin + text_.size();
  // Two walks over the bytes, sixteen at a time where the processor can:
  // the first counts the lines, so that their array is made once at its
  // size, with room for the line that an edit adds, and never grows, which
  // would hold the old and the new one at once; the second takes them.
  // Only the bytes that are not printable ASCII need a look, and whether
  // there are others than line ends tells IndexOf whether the bytes alone
  // can judge the lines.
  const NonPrintableFinder next_non_printable = FastestNonPrintableFinder();
  size_t count = 0;
  printable_ = true;
  held_nul_ = false;
  // The first walk ends the text at a NUL, which the second no longer meets.
  const auto walk = [&](bool take) {
    const auto line = [&](const char* from, const char* to) {
      if (take)
        lines_.emplace_back(from, static_cast<size_t>(to - from));
      else
        ++count;
    };
    // CR LF, a lone CR and a lone LF each end a line.
    const char* start = begin;
    for (const char* p = begin; (p = next_non_printable(p, end)) < end;) {
      if (*p == '\n' || *p == '\r') {
        line(start, p);
        p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
        start = p;
      } else if (*p == '\0') {
        held_nul_ = true;
        end = p;
        break;
      } else {
        printable_ = false;
        ++p;
      }
    }
    if (start < end) line(start, end);
  };
  walk(false);
  lines_.reserve(count + 1);
  walk(true);
}

void TStringList::SaveToFile(FileSystem& files, const std::string& path,
                             BeforeReplace* before_replace) const {
  TFileRewrite rewrite(files, path);
  // Lines that follow each other in the loaded text, each with its CR LF,
  // go out as one piece straight from it: a CR LF file with one line added
  // or taken out is three writes, not two a line. Whether a line, with the
  // two bytes after it, lies in the text is asked through std::less: the
  // added lines are other objects, which < cannot order against it.
  const std::less<const char*> before;
  const char* const text = text_.data();
  const char* const text_end = text + text_.size();
  const auto followed_by_crlf = [&](const char* p, size_t size) {
    return !before(p, text) && !before(text_end, p) &&
           static_cast<size_t>(text_end - p) >= size + 2 && std::memcmp(p + size, "\r\n", 2) == 0;
  };
  size_t i = 0;
  while (i < lines_.size()) {
    const char* const run = lines_[i].data();
    const char* run_end = run;
    while (i < lines_.size() && lines_[i].data() == run_end &&
           followed_by_crlf(run_end, lines_[i].size())) {
      run_end += lines_[i].size() + 2;
      ++i;
    }
    if (run_end != run) {
      rewrite.Write(run, static_cast<size_t>(run_end - run));
      continue;
    }
    rewrite.Write(lines_[i].data(), lines_[i].size());
    rewrite.Write("\r\n", 2);
    ++i;
  }
  rewrite.Commit(before_replace);
}

std::string TStringList::Get(int index) const {
  CheckIndex(index, Count() - 1);
  return std::string(lines_[index]);
}

int TStringList::IndexOf(Locale& locale, const std::string& s) const {
  const CaseBlindShortcut shortcut(s);
  std::string line;  // one buffer for every line the locale compares
  for (size_t i = 0; i < lines_.size(); ++i) {
    // Every line printable ASCII: no line needs its bytes looked at again.
    switch (printable_ ? shortcut.ComparePrintable(lines_[i]) : shortcut.Compare(lines_[i])) {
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
  if (NextNonPrintable(s.data(), s.data() + s.size()) != s.data() + s.size()) printable_ = false;
  added_.push_back(s);
  return added_.back();
}

}  // namespace qvn
