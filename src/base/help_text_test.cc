#include "base/help_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/text.h"
#include "testing/line_end_cases.h"
#include "testing/test_locales.h"
#include "testing/test_platform.h"
#include "testing/unreadable_files.h"

namespace qvn {
namespace {

using namespace std::string_literals;

bool IsLineEndByte(char c) { return c == '\r' || c == '\n'; }
char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

// The events of a line walk, written out from their definitions, one byte
// of text at a time: whether one of events happens at text[i], in a range
// that ends at end.
bool HappensAt(const std::string& text, size_t i, size_t end, unsigned events, char first) {
  const char c = text[i];
  const bool after_cr = i > 0 && text[i - 1] == '\r';
  if (c == '\0') return true;
  if ((events & kLineEndEvent) && (c == '\r' || (c == '\n' && !after_cr))) return true;
  if ((events & kLooseLineEndEvent) &&
      ((c == '\r' && (i + 1 == end || text[i + 1] != '\n')) || (c == '\n' && !after_cr)))
    return true;
  const bool printable =
      static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
  if ((events & kOtherControlEvent) && !printable && !IsLineEndByte(c)) return true;
  return (events & kLineStartEvent) && printable && Fold(c) == Fold(first) &&
         (i == 0 || IsLineEndByte(text[i - 1]));
}

size_t FirstEvent(const std::string& text, size_t from, size_t end, unsigned events, char first) {
  for (size_t i = from; i < end; ++i)
    if (HappensAt(text, i, end, events, first)) return i;
  return end;
}

// Every walk of a line, each held to the definitions.
struct Walk {
  const char* name;
  LineEventFinder walk;
  bool tried;
};
std::vector<Walk> Walks() {
  return {
      {"byte by byte", NextLineEvent, true},
      {"SSE2", NextLineEventBySse2, true},
      {"the one chosen", FastestLineEventFinder(), true},
      // Where the processor has no AVX2, the walks by it are not tried:
      // their instructions would fault.
      {"AVX2", NextLineEventByAvx2, CanWalkByAvx2()},
  };
}

// Texts of the bytes that matter, line ends and their pairs across the
// rows of the fast walks above all, from every place to every place, for
// every set of events: the walk byte by byte, the SSE2 one, the AVX2 one and
// the one chosen for this processor stop where the definitions say.
TEST(LineEventTest, EveryWalkStopsWhereTheDefinitionsSay) {
  const char kAlphabet[] = {'a',  'A',    'b',  ':',    ' ',    '\r',   '\r', '\n', '\n',
                            '\0', '\x01', '\t', '\x7f', '\x80', '\xff', '{',  '['};
  RecordProperty("avx2", CanWalkByAvx2() ? "tried" : "not on this processor");
  const std::vector<Walk> walks = Walks();
  std::mt19937 random(31);
  int checked = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 110, 'x');
    // Mostly one byte, with stretches of the others, so that rows hold
    // nothing and line ends lie on their edges.
    const int kinds = 1 + static_cast<int>(random() % 4);
    for (char& c : text)
      c = random() % 3 == 0 ? kAlphabet[random() % sizeof kAlphabet] : "x\r\n:"[random() % kinds];
    const char* const begin = text.data();
    for (int cut = 0; cut < 6; ++cut) {
      const size_t from = random() % (text.size() + 1);
      const size_t end = from + random() % (text.size() - from + 1);
      for (unsigned events = 0; events < 16; ++events) {
        for (char first : {'a', ':', 'B'}) {
          const size_t want = FirstEvent(text, from, end, events, first);
          for (const auto& walk : walks) {
            if (!walk.tried) continue;
            ASSERT_EQ(begin + want, walk.walk(begin, begin + from, begin + end, events, first))
                << walk.name << ": " << testing::PrintToString(text) << " from " << from << " to "
                << end << " events " << events << " first " << first;
          }
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 100000);
}

// Every byte value at every place of a text long enough for two rows of
// SSE2 and a tail, and for one of AVX2 and its tail, in a CR LF text, for
// each set of events a walk uses, by every walk.
TEST(LineEventTest, EveryByteValueAtEveryPlace) {
  const unsigned kWalks[] = {0, kLineEndEvent, kLooseLineEndEvent,
                             kOtherControlEvent | kLineStartEvent,
                             kOtherControlEvent | kLineStartEvent | kLooseLineEndEvent};
  const std::vector<Walk> walks = Walks();
  for (int value = 0; value < 256; ++value) {
    for (size_t at = 0; at < 45; ++at) {
      std::string text = "abc\r\n:ef\r\nghijklmn\r\nopq\r\n:stuvw\r\nxyz01234\r\n:gh\r\n";
      text[at] = static_cast<char>(value);
      const char* const begin = text.data();
      for (unsigned events : kWalks) {
        for (size_t from : {size_t{0}, size_t{1}, at}) {
          const size_t want = FirstEvent(text, from, text.size(), events, ':');
          for (const auto& walk : walks) {
            if (!walk.tried) continue;
            EXPECT_EQ(begin + want,
                      walk.walk(begin, begin + from, begin + text.size(), events, ':'))
                << walk.name << ": " << value << " at " << at << " from " << from << " events "
                << events;
          }
        }
      }
    }
  }
}

TEST(HelpTextLinesTest, SplitAtEveryKindOfLineEnd) {
  for (const LineEndCase& c : LineEndCases())
    EXPECT_EQ(c.lines, HelpTextLines(c.bytes)) << testing::PrintToString(c.bytes);
}

// The message is the same whatever the cause; the code tells the cause.
// Memory running out, and a file too long for a string, are such failures
// too: the file is named, never a library fault that names nothing.
TEST(ReadHelpTextTest, FailuresRaiseEFOpenErrorWithTheCode) {
  VirtualFileSystem files;
  const std::vector<UnreadableFile> cases =
      MakeUnreadableFiles(&files, "C:\\D5\\Help\\delphi5.ohc");
  for (const auto& c : cases) {
    try {
      ReadHelpText(files, c.path);
      ADD_FAILURE() << c.path;
    } catch (const EFOpenError& e) {
      EXPECT_EQ("Cannot open file " + c.path, e.Message());
      EXPECT_EQ(c.error, e.Error()) << c.path;
    }
  }
  EXPECT_FALSE(files.Exists("C:\\missing.ohc"));
}

size_t Found(const std::string& bytes, const std::string& s, StrictLocale* locale) {
  HelpText text(bytes);
  TextLine line;
  return text.FindLine(*locale, s, &line) ? line.begin : std::string::npos;
}

TEST(HelpTextTest, TheLocaleIsAskedOnlyWhereTheBytesLeaveItOpen) {
  const std::string bytes =
      "2 Topic one\r\n:LINK QVN.HLP\r\n:Link\x01 qvn.hlp\r\n:Link qvn.hlp\r\n:LINK QVN.HLPX\r\n";
  // Each with what the locale is asked about, in order.
  const struct {
    const char* what;
    std::string bytes, line;
    size_t found;
    std::vector<std::string> asked;
  } cases[] = {
      // Line 0 differs in a letter, line 1 only in case (the locale says
      // unequal), line 2 only by the ignored character (the locale says
      // equal).
      {"equal by the locale alone",
       bytes,
       ":Link qvn.hlp",
       28,
       {":LINK QVN.HLP", ":Link\x01 qvn.hlp"}},
      {"the same bytes", bytes, ":LINK QVN.HLP", 13, {}},
      {"a line that starts alike but is longer or shorter is not asked about",
       bytes,
       ":Link qvn",
       std::string::npos,
       {":Link\x01 qvn.hlp"}},
      // A line the bytes cannot judge is asked about as a whole, whatever
      // it starts with and however long it is.
      {"the ignored byte inside", "x\x01y\r\n", "xy", 0, {"x\x01y"}},
      {"the ignored byte at both ends", "ab\n\x01xy\x01\nxy\n", "xy", 3, {"\x01xy\x01"}},
  };
  for (const auto& c : cases) {
    StrictLocale locale;
    EXPECT_EQ(c.found, Found(c.bytes, c.line, &locale)) << c.what;
    EXPECT_EQ(c.asked, locale.asked) << c.what;
  }
}

// Where the walk found the line, or where it stopped, and what it tells of
// the rest: the text's end at a NUL before or after the line.
TEST(HelpTextTest, FindsTheFirstEqualLineAndTheNulBeyondIt) {
  TestLocale locale;
  const struct {
    std::string bytes, line;
    size_t begin, end, next;  // begin npos: not found
    bool nul;
    size_t text_end;
  } cases[] = {
      {":Link a\r\n:link QVN.hlp\r\nb", ":Link qvn.hlp", 9, 22, 24, false, 25},
      {":Link qvn.hlp", ":Link qvn.hlp", 0, 13, 13, false, 13},  // no line end
      {"x\n:Link qvn.hlp\rz", ":Link qvn.hlp", 2, 15, 16, false, 17},
      {"x\r\n:Link qvn.hlp\r\n\0tail"s, ":Link qvn.hlp", 3, 16, 18, true, 18},  // NUL after
      {"x\0\r\n:Link qvn.hlp\r\n"s, ":Link qvn.hlp", std::string::npos, 0, 0, true, 1},
      {":Link qvn.hlp\0"s, ":Link qvn.hlp", 0, 13, 13, true, 13},  // ends at the NUL
      {":Link qvn.hlpx\r\n:Link qvn.hl\r\n", ":Link qvn.hlp", std::string::npos, 0, 0, false, 30},
      {"\r\n\r\n", "", 0, 0, 2, false, 4},  // an empty line, by the plain comparison
      {"a\r\n", "", std::string::npos, 0, 0, false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    HelpText text(c.bytes);
    TextLine found;
    const bool present = text.FindLine(locale, c.line, &found);
    EXPECT_EQ(c.begin != std::string::npos, present);
    if (present) {
      EXPECT_EQ(c.begin, found.begin);
      EXPECT_EQ(c.end, found.end);
      EXPECT_EQ(c.next, found.next);
    }
    EXPECT_EQ(c.nul, text.HoldsNul());
    EXPECT_EQ(c.text_end, text.TextEnd());
  }
}

TEST(HelpTextTest, TheAnchorIsLookedForFromTheBottomUp) {
  TestLocale locale;
  const struct {
    std::string bytes;
    size_t after;
  } cases[] = {
      {"", 0},
      {"a\r\nb\r\n", 0},                   // no line holds it: the top
      {"INDEX\r\nb\r\nReIndexed\nc", 20},  // the last, inside a word, any case
      {"x\r\nindex", 8},                   // a last line without a line end
      {"x\rindex\r", 8},                   // lone CRs
      {"x\n\rindex\n\r", 9},               // LF CR: two line ends
      {"index\r\n\r\n", 7},                // not the empty line after it
      {"\xE9index\r\n", 8},                // upper-cased by the locale, then bytes
  };
  for (const auto& c : cases) {
    HelpText text(c.bytes);
    EXPECT_EQ(c.after, text.AfterLastLineHolding(locale, "INDEX"))
        << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace qvn
