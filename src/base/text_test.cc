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

}  // namespace
}  // namespace qvn
