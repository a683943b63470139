// The locale rules against the real Win32 API (run under Wine).
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/platform.h"
#include "platform/win32/windows.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

TEST(Win32LocaleTest, UpperCaseAndCompareText) {
  Win32Locale locale;
  EXPECT_EQ("C:\\COMP\\QVN.BPL", locale.AnsiUpperCase("c:\\Comp\\qvn.bpl"));
  EXPECT_EQ(0, locale.AnsiCompareText(":include qvn.toc", ":Include QVN.TOC"));
  EXPECT_NE(0, locale.AnsiCompareText(":Include qvn.toc ", ":Include qvn.toc"));
  EXPECT_NE(0, locale.AnsiCompareText("a", "b"));
}

TEST(Win32LocaleTest, LanguageNameFollowsTheThreadLocale) {
  Win32Locale locale;
  const LCID saved = GetThreadLocale();
  ASSERT_TRUE(SetThreadLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT)));
  EXPECT_EQ("DEU", locale.ThreadLanguageAbbreviation());
  ASSERT_TRUE(
      SetThreadLocale(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT)));
  EXPECT_EQ("ENU", locale.ThreadLanguageAbbreviation());
  SetThreadLocale(saved);
}

TEST(Win32LocaleTest, WideToAnsiUsesTheAnsiCodePage) {
  Win32Locale locale;
  EXPECT_EQ("", locale.WideToAnsi(u""));
  EXPECT_EQ("Quorvane Components", locale.WideToAnsi(u"Quorvane Components"));
  if (GetACP() == 1252) {
    EXPECT_EQ("Caf\xe9", locale.WideToAnsi(u"Caf\u00e9"));
  }
}

// Run in code page 1252 and, by win32_registry_wine_cp932, in 932, where
// the same bytes are other characters.
TEST(Win32LocaleTest, AnsiToUtf8ReadsTheBytesInTheAnsiCodePage) {
  Win32Locale locale;
  EXPECT_EQ(GetACP(), locale.AnsiCodePage());
  EXPECT_EQ("", locale.AnsiToUtf8(""));
  EXPECT_EQ(std::string("C:\\Q\0x", 6), locale.AnsiToUtf8(std::string("C:\\Q\0x", 6)));
  const std::string nihon = "\x93\xfa\x96\x7b";  // Shift-JIS for U+65E5 U+672C
  if (GetACP() == 932) {
    EXPECT_EQ("\xe6\x97\xa5\xe6\x9c\xac", locale.AnsiToUtf8(nihon));
  } else if (GetACP() == 1252) {
    // U+201C, U+00FA, U+2013, U+007B
    EXPECT_EQ("\xe2\x80\x9c\xc3\xba\xe2\x80\x93{", locale.AnsiToUtf8(nihon));
  } else {
    ADD_FAILURE() << "code page " << GetACP();
  }
}

TEST(Win32LocaleTest, AnsiToWideIsTheInverseOnTheAnsiCodePage) {
  Win32Locale locale;
  EXPECT_EQ(u"", locale.AnsiToWide(""));
  EXPECT_EQ(u"C:\\Comp\\Lib", locale.AnsiToWide("C:\\Comp\\Lib"));
  if (GetACP() == 1252) {
    EXPECT_EQ(u"C:\\Caf\u00e9", locale.AnsiToWide("C:\\Caf\xe9"));
  }
  if (GetACP() == 932) {
    // Two bytes a character: the text gets shorter.
    EXPECT_EQ(u"C:\\\u6771\u4eac", locale.AnsiToWide("C:\\\x93\x8c\x8b\x9e"));
  }
}

TEST(Win32LocaleTest, WideUpperCaseFoldsBeyondTheAnsiCodePage) {
  Win32Locale locale;
  EXPECT_EQ(u"", locale.WideUpperCase(u""));
  EXPECT_EQ(u"C:\\COMP\\QVN.BPL", locale.WideUpperCase(u"c:\\Comp\\qvn.bpl"));
  // Cyrillic and Latin-1 fold; Chinese has no case; the length stays.
  EXPECT_EQ(u"C:\\\u041f\u0420\u041e\u0415\u041a\u0422\\\u00c9\u6771",
            locale.WideUpperCase(u"c:\\\u041f\u0440\u043e\u0435\u043a\u0442\\\u00e9\u6771"));
}

// Run on code page 932 as well (win32_locale_wine_cp932), where the test
// double's model of that code page must give what Windows gives.
TEST(Win32LocaleTest, LeadBytesFollowTheAnsiCodePage) {
  Win32Locale locale;
  TestLocale double_byte;
  double_byte.double_byte = true;
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    if (GetACP() == 932) {
      EXPECT_EQ(double_byte.IsLeadByte(c), locale.IsLeadByte(c)) << byte;
    } else if (GetACP() == 1252) {
      EXPECT_FALSE(locale.IsLeadByte(c)) << byte;
    }
  }
  if (GetACP() != 932) return;
  // The second byte of a character is no letter to upper-case, and the
  // Latin-1 letters are not there.
  const std::string texts[] = {
      "c:\\\x83\x61"
      "b\\qvn.bpl",
      "\x95\x5cqvn", "\xe9\x61", "a\xb1z"};
  for (const std::string& text : texts)
    EXPECT_EQ(double_byte.AnsiUpperCase(text), locale.AnsiUpperCase(text)) << text;
  EXPECT_EQ(
      "C:\\\x83\x61"
      "B",
      locale.AnsiUpperCase("c:\\\x83\x61"
                           "b"));
}

}  // namespace
}  // namespace qvn
