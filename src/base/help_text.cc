#include "base/help_text.h"

#include <algorithm>
#include <exception>

#include "base/exceptions.h"
#include "base/text.h"

namespace qvn {
namespace {

bool IsLineEndByte(char c) { return c == '\r' || c == '\n'; }

// The bytes of the line end that starts at p: 2 for CR LF, else 1.
size_t LineEndSize(const char* p, const char* end) {
  return *p == '\r' && p + 1 < end && p[1] == '\n' ? 2 : 1;
}

bool EndsText(const char* p, const char* end) { return p == end || *p == '\0'; }

}  // namespace

std::unique_ptr<FileView> ReadHelpText(FileSystem& files, const std::string& path) {
  std::unique_ptr<FileView> text;
  Win32Error rc = kErrorSuccess;
  // Memory running out while the file is read, or a file longer than a
  // string holds, is a file that cannot be read: the same error as any
  // other, with its code, never a library fault that names no file.
  try {
    rc = files.ViewWholeFile(path, &text);
  } catch (const Exception&) {
    throw;
  } catch (const std::exception&) {
    rc = kErrorNotEnoughMemory;
  }
  if (rc != kErrorSuccess)
    throw EFOpenError(Format("Cannot open file %s", {path}), rc, std::string(),
                      LinkCheckWords(files, rc));
  return text;
}

HelpText::HelpText(std::string_view bytes)
    : begin_(bytes.data()),
      end_(bytes.data() + bytes.size()),
      next_event_(FastestLineEventFinder()),
      text_end_(bytes.size()) {}

bool HelpText::FindLine(Locale& locale, const std::string& s, TextLine* found) {
  const CaseBlindShortcut shortcut(s);
  std::string line;  // one buffer for every line the locale compares
  const auto equal = [&](const char* from, const char* to) {
    switch (shortcut.Compare(std::string_view(from, static_cast<size_t>(to - from)))) {
      case CaseBlindShortcut::kEqual:
        return true;
      case CaseBlindShortcut::kUnequal:
        return false;
      case CaseBlindShortcut::kAskLocale:
        break;
    }
    line.assign(from, static_cast<size_t>(to - from));
    return locale.AnsiCompareText(line, s) == 0;
  };
  // Where a line end was looked at: one that is not CR LF ends the run of
  // bytes that a rewrite copies as they are.
  const auto passed_line_end = [&](const char* at) {
    const size_t size = LineEndSize(at, end_);
    if (size == 1 && tracking_) {
      clean_until_ = static_cast<size_t>(at - begin_);
      tracking_ = false;
    }
    return at + size;
  };

  const char* p = begin_;
  const size_t size = s.size();
  if (size == 0 || NextNonPrintable(s.data(), s.data() + size) != s.data() + size) {
    // Every line goes to the comparison.
    for (;;) {
      const char* const q = next_event_(begin_, p, end_, kLineEndEvent, 0);
      const bool text_ends = EndsText(q, end_);
      if ((!text_ends || p < q) && equal(p, q)) return Found(p, q, found);
      if (text_ends) {
        Finish(q);
        return false;
      }
      p = passed_line_end(q);
    }
  }

  // A printable s: only the lines that start with its first character and
  // are as long as it, and those holding a byte that is not printable
  // ASCII, can equal it; the walk passes over the others without stopping.
  const char* line_start = p;  // the start of the line p is in, or of one before it
  for (;;) {
    const char* const q = next_event_(
        begin_, p, end_,
        kOtherControlEvent | kLineStartEvent | (tracking_ ? kLooseLineEndEvent : 0), s[0]);
    if (EndsText(q, end_)) {
      Finish(q);
      return false;
    }
    if (IsLineEndByte(*q)) {
      p = line_start = passed_line_end(q);
      continue;
    }
    if (static_cast<unsigned char>(*q - 0x20) <= 0x7E - 0x20) {
      // A line starts here with s's first character.
      line_start = q;
      const char* const to = q + size;
      if (static_cast<size_t>(end_ - q) >= size && (EndsText(to, end_) || IsLineEndByte(*to)) &&
          NextNonPrintable(q, to) == to && equal(q, to))
        return Found(q, to, found);
      p = q + 1;
      continue;
    }
    // A byte the bytes alone cannot judge: its whole line goes to the
    // comparison.
    const char* from = q;
    while (from > line_start && !IsLineEndByte(from[-1])) --from;
    const char* const to = next_event_(begin_, q, end_, kLineEndEvent, 0);
    if (equal(from, to)) return Found(from, to, found);
    if (EndsText(to, end_)) {
      Finish(to);
      return false;
    }
    p = line_start = passed_line_end(to);
  }
}

bool HelpText::Found(const char* from, const char* to, TextLine* found) {
  found->begin = static_cast<size_t>(from - begin_);
  found->end = static_cast<size_t>(to - begin_);
  found->next = EndsText(to, end_) ? found->end : found->end + LineEndSize(to, end_);
  // The rest is walked when it is asked about, from this line on.
  scanned_ = found->begin;
  if (tracking_) clean_until_ = scanned_;
  return true;
}

void HelpText::Finish(const char* q) {
  scanned_ = text_end_ = static_cast<size_t>(q - begin_);
  if (tracking_) clean_until_ = scanned_;
  nul_known_ = true;
}

void HelpText::ScanRest() {
  if (nul_known_) return;
  const char* p = begin_ + scanned_;
  for (;;) {
    const char* const q = next_event_(begin_, p, end_, tracking_ ? kLooseLineEndEvent : 0, 0);
    if (EndsText(q, end_)) return Finish(q);
    clean_until_ = static_cast<size_t>(q - begin_);  // a line end other than CR LF
    tracking_ = false;
    p = q + 1;
  }
}

bool HelpText::HoldsNul() {
  ScanRest();
  return begin_ + text_end_ != end_;
}

size_t HelpText::TextEnd() {
  ScanRest();
  return text_end_;
}

size_t HelpText::AfterLastLineHolding(Locale& locale, const std::string& upper_anchor) {
  const size_t text_end = TextEnd();
  std::string line;
  for (size_t next = text_end; next > 0;) {
    // The line before next, whose line end ends right before it (but for
    // a last line without one); a CR LF is one line end, from either side.
    size_t end = next;
    if (next != text_end || IsLineEndByte(begin_[next - 1])) {
      --end;
      if (begin_[end] == '\n' && end > 0 && begin_[end - 1] == '\r') --end;
    }
    size_t start = end;
    while (start > 0 && !IsLineEndByte(begin_[start - 1])) --start;
    line.assign(begin_ + start, end - start);
    if (Pos(upper_anchor, locale.AnsiUpperCase(line)) != 0) return next;
    next = start;
  }
  return 0;
}

void HelpText::WriteLines(TFileRewrite& out, size_t from, size_t to) {
  const char* p = begin_ + from;
  const char* const stop = begin_ + to;
  if (from < clean_until_) {
    const char* const clean = begin_ + std::min(to, clean_until_);
    out.Write(p, static_cast<size_t>(clean - p));
    p = clean;
  }
  while (p < stop) {
    // A lone CR or a lone LF becomes CR LF; a CR right before stop is one
    // too, as stop starts a line.
    const char* const q = next_event_(begin_, p, stop, kLooseLineEndEvent, 0);
    out.Write(p, static_cast<size_t>(q - p));
    if (q == stop) break;
    out.Write("\r\n", 2);
    p = q + 1;
  }
  if (to == TextEnd() && to > from && !IsLineEndByte(begin_[to - 1])) out.Write("\r\n", 2);
}

std::vector<std::string> HelpTextLines(std::string_view bytes) {
  const LineEventFinder next_event = FastestLineEventFinder();
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  std::vector<std::string> lines;
  for (const char* p = begin;;) {
    const char* const q = next_event(begin, p, end, kLineEndEvent, 0);
    const bool text_ends = EndsText(q, end);
    if (!text_ends || p < q) lines.emplace_back(p, q);
    if (text_ends) return lines;
    p = q + LineEndSize(q, end);
  }
}

}  // namespace qvn
