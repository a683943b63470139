#include "base/text.h"

#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

TEST(PosTest, IsOneBasedAndFindsTheFirstOccurrence) {
  EXPECT_EQ(1u, Pos("AB", "ABAB"));
  EXPECT_EQ(3u, Pos("AB", "xxAB"));
  EXPECT_EQ(0u, Pos("AB", "A"));
  EXPECT_EQ(0u, Pos("", "ABC"));  // an empty text is never found
  EXPECT_EQ(0u, Pos("A", ""));
}

TEST(FormatTest, FillsPlaceholdersInOrderWithoutRescanning) {
  EXPECT_EQ("Can't load package C:\\%s.bpl.\r\nNot found",
            Format("Can't load package %s.\r\n%s", {"C:\\%s.bpl", "Not found"}));
  EXPECT_EQ("no args %s", Format("no args %s", {}));
}

// Code page 932: "\x83\x5c" is ソ and "\x95\x5c" is 表, each ending in the
// byte of a backslash.
TEST(CharStepTest, BackslashesInsideDoubleByteCharactersAreNotBackslashes) {
  TestLocale locale;
  locale.double_byte = true;
  const struct {
    std::string text;
    size_t last_backslash;
  } cases[] = {
      {"C:\\Q\\\x83\x5c\x83\x74\x83\x67", 4},  // C:\Q\ソフト
      {"C:\\\x95\x5c", 2},                     // C:\表
      {"C:\\\x95\x5c\\", 5},                   // C:\表\ (a real one after it)
      {"\x95\x5c", std::string::npos},
      {"", std::string::npos},
      {"\x83", std::string::npos},  // a lead byte cut off at the end
      {"a\xA0\\", 2},               // 0xA0 leads nothing in code page 932
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.last_backslash, LastCharIndex(locale, c.text, '\\')) << c.text;
  }
  const std::string name = "C:\\Pkg\\\x95\x5cqvn.bpl";  // C:\Pkg\表qvn.bpl
  EXPECT_TRUE(IsCharStart(locale, name, 7));            // 表
  EXPECT_FALSE(IsCharStart(locale, name, 8));           // its second byte
  EXPECT_TRUE(IsCharStart(locale, name, 9));
  EXPECT_TRUE(IsCharStart(locale, name, name.size()));
  EXPECT_TRUE(IsCharStart(locale, name, 0));

  // The same bytes in a single-byte code page are all characters.
  locale.double_byte = false;
  EXPECT_EQ(6u, LastCharIndex(locale, "C:\\Q\\\x83\x5c", '\\'));
  EXPECT_TRUE(IsCharStart(locale, name, 8));
}

// Every byte value, at every place of a text long enough for two of the
// sixteen-byte steps and a tail, and with the text cut short after it:
// the fast finder stops where the four-byte one does, and both stop at
// exactly the bytes outside 0x20 to 0x7E.
TEST(NonPrintableTest, TheFastFinderStopsWhereTheByteByByteRuleDoes) {
  const NonPrintableFinder fastest = FastestNonPrintableFinder();
  for (int value = 0; value < 256; ++value) {
    const bool printable = value >= 0x20 && value <= 0x7E;
    for (size_t at = 0; at < 40; ++at) {
      std::string text(40, 'a');
      text[at] = static_cast<char>(value);
      for (size_t size : {at + 1, text.size()}) {
        const char* const begin = text.data();
        const char* const end = begin + size;
        const char* const want = printable ? end : begin + at;
        EXPECT_EQ(want, NextNonPrintable(begin, end)) << value << " at " << at;
        EXPECT_EQ(want, NextNonPrintableBySse2(begin, end)) << value << " at " << at;
        EXPECT_EQ(want, fastest(begin, end)) << value << " at " << at;
      }
    }
  }
}

TEST(CaseBlindShortcutTest, DecidesOnlyWhatHoldsInEveryLocale) {
  using S = CaseBlindShortcut;
  const struct {
    const char* text;
    std::string other;
    S::Answer answer;
  } kCases[] = {
      {":Link qvn.hlp", ":Link qvn.hlp", S::kEqual},
      {"", "", S::kEqual},
      {"caf\xe9\x01", "caf\xe9\x01", S::kEqual},  // identical, whatever the bytes
      {":Link qvn.hlp", ":Link qvn.hlq", S::kUnequal},
      {":Link qvn.hlp", ":Link qvn.hlp ", S::kUnequal},  // a trailing space counts
      {":Link qvn.hlp", ":Link qvn", S::kUnequal},
      {":Link qvn.hlp", "", S::kUnequal},
      {"co-op", "coop", S::kUnequal},
      {"it's", "its", S::kUnequal},
      {"[", "{", S::kUnequal},  // ASCII letters only: [ and { are no case pair
      {"@", "`", S::kUnequal},
      {":Link qvn.hlp", ":LINK QVN.HLP", S::kAskLocale},  // case alone: Turkish i
      {"i", "I", S::kAskLocale},
      {"ab", "a\x01b", S::kAskLocale},  // a control character may be ignored
      {"ab", std::string("a\0b", 3), S::kAskLocale},
      {"a\tb", "a b", S::kAskLocale},
      {"ab",
       "a\x7f"
       "b",
       S::kAskLocale},
      {"caf\xe9", "CAF\xc9", S::kAskLocale},  // the code page's letters
      {"caf\xe9", "cafe", S::kAskLocale},
      {"x", "\x82\xa0", S::kAskLocale},  // a double-byte character (code page 932)
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.answer, S(c.text).Compare(c.other)) << c.text << " | " << c.other;
    EXPECT_EQ(c.answer, S(c.other).Compare(c.text)) << c.other << " | " << c.text;
  }
}

}  // namespace
}  // namespace qvn
