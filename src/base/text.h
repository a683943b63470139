// Text helpers of the run-time: 1-based positions as the tool's algorithms
// use them. Texts are 8-bit strings in the system's ANSI code page.
#ifndef QVN_BASE_TEXT_H_
#define QVN_BASE_TEXT_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/locale.h"

namespace qvn {

// The 1-based position of the first occurrence of sub in s, byte by byte;
// 0 when absent. An empty sub is never found.
size_t Pos(const std::string& sub, const std::string& s);

// Character-wise tests for texts of the ANSI code page, for the places that
// look for a backslash or take a path apart: on a double-byte code page the
// second byte of a character can equal a backslash, so the text is stepped
// through from its start, character by character (Locale::IsLeadByte).

// The 0-based index of the last character c of s (a one-byte character,
// such as '\\'), or std::string::npos when there is none.
size_t LastCharIndex(Locale& locale, const std::string& s, char c);

// Whether s[index] is the first byte of a character, not the second byte of
// a two-byte one. An index at or beyond the end counts as a start.
bool IsCharStart(Locale& locale, const std::string& s, size_t index);

// Replaces each "%s" of pattern, left to right, by the next of args.
std::string Format(const std::string& pattern, std::initializer_list<std::string> args);

// The first byte in [p, end) that is not printable ASCII (0x20 to 0x7E):
// a control character, a line end, a NUL or a byte from 0x7F up; end when
// there is none. Four bytes a step: the run-time's memchr goes a byte at a
// time.
const char* NextNonPrintable(const char* p, const char* end);

// NextNonPrintable at its fastest on this processor, for a whole file's
// bytes: sixteen bytes a step with SSE2 (every processor since the Pentium 4
// and the Athlon 64), else NextNonPrintable itself. Chosen once a run.
using NonPrintableFinder = const char* (*)(const char* p, const char* end);
NonPrintableFinder FastestNonPrintableFinder();
// The SSE2 one itself, whether or not the processor has it: for the tests,
// which hold it to NextNonPrintable.
const char* NextNonPrintableBySse2(const char* p, const char* end);

// What NextLineEvent stops at in a help text's bytes, one bit each, besides
// a NUL byte, where it always stops (the text ends there).
//
// The first byte of every line end: a CR, or an LF that no CR precedes.
constexpr unsigned kLineEndEvent = 1;
// A line end other than CR LF: a CR that no LF follows (also one at the end
// of the range), or an LF that no CR precedes.
constexpr unsigned kLooseLineEndEvent = 2;
// A byte that is not printable ASCII and ends no line: one of a line that
// the bytes alone cannot compare (CaseBlindShortcut).
constexpr unsigned kOtherControlEvent = 4;
// The first byte of a line that is the given printable byte, or for an
// ASCII letter the same letter in the other case.
constexpr unsigned kLineStartEvent = 8;

// The first byte of [p, end) at which one of events happens (the bits
// above), or end. begin is where the text starts, so that the byte before
// p tells whether p starts a line and whether an LF there follows a CR.
// Byte by byte: for the processors without SSE2.
const char* NextLineEvent(const char* begin, const char* p, const char* end, unsigned events,
                          char first);
// The same sixteen bytes a step with SSE2, for the sets of events that the
// help text's walks use (none but the NUL; the line ends; the loose ones;
// other controls and line starts, with or without the loose line ends),
// any other set byte by byte; whether or not the processor has SSE2: for
// the tests, which hold it to NextLineEvent.
const char* NextLineEventBySse2(const char* begin, const char* p, const char* end, unsigned events,
                                char first);
// Thirty-two bytes a step with AVX2 for the walks over whole files (other
// controls and line starts with the loose line ends, and the loose line
// ends alone), the others as NextLineEventBySse2; only where the processor
// and the system can (CanWalkByAvx2).
const char* NextLineEventByAvx2(const char* begin, const char* p, const char* end, unsigned events,
                                char first);
bool CanWalkByAvx2();
// The fastest of them on this processor, asked of it for each text walked.
using LineEventFinder = const char* (*)(const char* begin, const char* p, const char* end,
                                        unsigned events, char first);
LineEventFinder FastestLineEventFinder();

// What the bytes alone tell of whether texts equal one given text under the
// locale's case-blind comparison (AnsiCompareText: CompareStringA with
// NORM_IGNORECASE), so that the system's call, a code page conversion and a
// sort-key walk each, is made only where they tell nothing. A help file's
// lines are all compared with the tool's own line, which would cost a
// million calls for a million lines.
// - Identical bytes are equal in every locale.
// - Two texts of printable ASCII alone (0x20 to 0x7E) that differ other than
//   in the case of an ASCII letter are unequal in every locale: the system
//   ignores no such character and folds no two of them together.
// Everything else is the locale's: ASCII letters that differ only in case
// (Turkish has a dotted and a dotless i, so "i" and "I" differ there), and
// every text holding a control character (which the system may ignore) or a
// byte from 0x7F up (whose character depends on the code page).
class CaseBlindShortcut {
 public:
  enum Answer { kEqual, kUnequal, kAskLocale };

  explicit CaseBlindShortcut(std::string_view text);
  Answer Compare(std::string_view other) const;
  // The same for a text already known to be printable ASCII alone.
  Answer ComparePrintable(std::string_view other) const;

 private:
  std::string_view text_;
  bool plain_;  // text_ is printable ASCII alone
};

}  // namespace qvn

#endif  // QVN_BASE_TEXT_H_
