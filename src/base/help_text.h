// A help text file's lines, looked for and written in its bytes as read:
// no list of lines and no second copy of the text. Bytes stay as they are:
// no code page is converted and the C run-time's text mode plays no part.
//
// The lines are those of the reading rules: CR LF, a lone CR and a lone LF
// each end a line; a last line without a line end counts; a line end at
// the very end adds no empty line; the text ends at the first NUL byte.
#ifndef QVN_BASE_HELP_TEXT_H_
#define QVN_BASE_HELP_TEXT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_rewrite.h"
#include "base/text.h"
#include "platform/file_system.h"
#include "platform/locale.h"

namespace qvn {

// The whole file, viewed (FileSystem::ViewWholeFile: mapped where it can
// be, so that a rewrite writes from the file's own pages). EFOpenError
// "Cannot open file %s", with the Win32 code, when it cannot be read, also
// where memory runs out for it (kErrorNotEnoughMemory).
std::unique_ptr<FileView> ReadHelpText(FileSystem& files, const std::string& path);

// One line: its bytes are [begin, end) of the text, and the next line
// starts at next, past its line end (at the text's end for a last line
// without one).
struct TextLine {
  size_t begin = 0, end = 0, next = 0;
};

// The bytes are walked once, from the start, as far as each question needs
// and no further; what a walk learnt (where the text ends, how far the line
// ends are all CR LF) serves the later questions and the write.
class HelpText {
 public:
  explicit HelpText(std::string_view bytes);
  HelpText(const HelpText&) = delete;
  HelpText& operator=(const HelpText&) = delete;

  // The first line from the top equal to s under the locale's
  // AnsiCompareText; false when there is none. The locale is asked only
  // about the lines whose bytes leave it open (CaseBlindShortcut); for a
  // printable s those are the ones that start with its first character
  // (in either case, for a letter) and are as long as s, and those holding
  // a byte that is not printable ASCII.
  bool FindLine(Locale& locale, const std::string& s, TextLine* found);

  // Whether the bytes hold a NUL, so that the lines miss whatever follows
  // it: looks only at what FindLine did not.
  bool HoldsNul();

  // Where a line inserted after the last line that holds upper_anchor goes
  // (each line upper-cased by the locale's AnsiUpperCase, then Pos), from
  // the bottom up: past that line's end; 0, the top, when no line holds it.
  size_t AfterLastLineHolding(Locale& locale, const std::string& upper_anchor);

  // Where the text ends: at its first NUL, else at the end of the bytes.
  size_t TextEnd();

  // Writes the lines of [from, to), each followed by CR LF, the last one
  // of the text included; from and to each a line's start or the text's
  // end, in a text without NUL (HoldsNul). Runs whose line ends are CR LF
  // already go out as they are, one write each.
  void WriteLines(TFileRewrite& out, size_t from, size_t to);

 private:
  // Walks from scanned_ to the end of the bytes, for the NUL and (while
  // they are all CR LF) the line ends.
  void ScanRest();
  // The walk ended at q, the end of the bytes or their first NUL.
  void Finish(const char* q);
  // The line found is [from, to): to is its line end, or the text's end.
  bool Found(const char* from, const char* to, TextLine* found);

  const char* const begin_;
  const char* const end_;
  const LineEventFinder next_event_;
  size_t scanned_ = 0;      // no NUL before this
  size_t clean_until_ = 0;  // every line end before this is CR LF
  bool tracking_ = true;    // clean_until_ still follows scanned_
  size_t text_end_;         // the first NUL, once scanned_ reached it
  bool nul_known_ = false;
};

// The lines of a text, as strings: for the change log, which names the
// lines an edit changed.
std::vector<std::string> HelpTextLines(std::string_view bytes);

}  // namespace qvn

#endif  // QVN_BASE_HELP_TEXT_H_
