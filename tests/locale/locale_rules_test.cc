// The locale rules under Wine: where the line comparison's shortcut
// answers, CompareStringA with NORM_IGNORECASE answers the same, in the
// user's locale and in a row of others; the tool's upper-casing
// (LCMapStringA) gives the bytes that CharUpperBuffA gives, for every byte;
// and the help file edit finds the lines that CompareStringA calls equal in
// other bytes and lengths, as the list model does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/text.h"
#include "help/contents_file.h"
#include "model/list_edit.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

// The code page and locale this process was started for (CTest sets them
// with LC_ALL); a run that got other ones would prove nothing about them.
TEST(LocaleRulesTest, RunsInTheLocaleAskedFor) {
  if (const char* acp = std::getenv("QVN_EXPECT_ACP")) {
    EXPECT_EQ(std::strtoul(acp, nullptr, 10), GetACP());
  }
  if (const char* lcid = std::getenv("QVN_EXPECT_LCID")) {
    EXPECT_EQ(std::strtoul(lcid, nullptr, 16), LANGIDFROMLCID(GetUserDefaultLCID()));
  }
}

// Texts that a help file line may hold: every printable ASCII character
// alone and between two letters (so no two of them may fold together or
// vanish), letter case, the hyphen and apostrophe that the word sort treats
// apart, control characters, bytes 0x7F to 0xFF, double-byte characters of
// code page 932, Turkish letters of code page 1254, and lengths that differ.
std::vector<std::string> Texts() {
  std::vector<std::string> texts = {
      "",
      "xy",
      "XY",
      "xY",
      "co-op",
      "coop",
      "co-op ",
      "CO-OP",
      "it's",
      "its",
      "ITS",
      "-",
      "'",
      "--",
      "''",
      "a-b",
      "ab",
      "a'b",
      "a--b",
      " ab",
      "ab ",
      "i",
      "I",
      "ii",
      "II",
      "iI",
      ":Link qvn.hlp",
      ":LINK QVN.HLP",
      ":link qvn.hlp",
      ":Link qvn.hlp ",
      ":Link  qvn.hlp",
      ":Index Quorvane Help =qvn.hlp",
      ":INDEX QUORVANE HELP =QVN.HLP",
      ":Index Quorvane Help=qvn.hlp",
      ":Include qvn.toc",
      ":Include Qvn.Toc",
      "Istanbul",
      "istanbul",
      "ISTANBUL",
      "\xddstanbul",
      "\xfdstanbul",
      "\xfd",
      "\xdd",
      "\xe7",
      "\xc7",
      "\xfe",
      "\xde",
      "\xdf",
      "ss",
      "SS",
      "\xe6",
      "ae",
      "\xc6",
      "AE",
      "\x9c",
      "oe",
      "\x82\xa0",
      "\x82\xa0\x82\xa0",
      "\x83\x41",
      "\x83\x40",
      "\x82\x60",
      "A",
      "\x81\x5c",
      "\x81\x40",
      " ",
      "\xa0",
      "\xb1",
      "\xde",
      "\x82",
      "x\x82",
      "\x82x",
  };
  for (int c = 0x20; c <= 0x7E; ++c) {
    texts.push_back(std::string(1, static_cast<char>(c)));
    texts.push_back("x" + std::string(1, static_cast<char>(c)) + "y");
  }
  for (int c = 1; c < 0x20; ++c) {
    texts.push_back(std::string(1, static_cast<char>(c)));
    texts.push_back("x" + std::string(1, static_cast<char>(c)) + "y");
  }
  texts.push_back(std::string("x\0y", 3));
  texts.push_back(std::string(1, '\0'));
  for (int c = 0x7F; c <= 0xFF; ++c) {
    texts.push_back(std::string(1, static_cast<char>(c)));
    texts.push_back("x" + std::string(1, static_cast<char>(c)) + "y");
  }
  return texts;
}

bool CompareStringSaysEqual(LCID lcid, const std::string& a, const std::string& b) {
  return CompareStringA(lcid, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

std::string Shown(const std::string& s) {
  std::string shown;
  for (unsigned char c : s) {
    if (c >= 0x20 && c <= 0x7E) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    }
  }
  return "\"" + shown + "\"";
}

// Every pair the shortcut decides, in the locale: the number that
// CompareStringA answers otherwise (the first few are reported).
int Disagreements(LCID lcid, const std::vector<std::string>& texts, int* decided) {
  int wrong = 0;
  for (const std::string& a : texts) {
    const CaseBlindShortcut shortcut(a);
    for (const std::string& b : texts) {
      const CaseBlindShortcut::Answer answer = shortcut.Compare(b);
      if (answer == CaseBlindShortcut::kAskLocale) continue;
      ++*decided;
      const bool equal = CompareStringSaysEqual(lcid, a, b);
      if (equal != (answer == CaseBlindShortcut::kEqual) && ++wrong <= 5)
        ADD_FAILURE() << "locale " << std::hex << lcid << ": " << Shown(a) << " and " << Shown(b)
                      << (equal ? " compare equal" : " compare unequal");
    }
  }
  return wrong;
}

TEST(CaseBlindShortcutRulesTest, AgreeWithCompareStringInTheUsersLocale) {
  int decided = 0;
  EXPECT_EQ(0, Disagreements(LOCALE_USER_DEFAULT, Texts(), &decided));
  EXPECT_GT(decided, 10000);  // the table gives the shortcut enough to decide
}

TEST(CaseBlindShortcutRulesTest, AgreeWithCompareStringInOtherLocales) {
  // English, Turkish, Japanese, German (phone book sort), Hungarian and Czech
  // (letters of two characters), Danish (aa), Spanish (traditional sort),
  // Swedish, Polish, Russian, Greek, Chinese, Korean, Thai, Vietnamese.
  const LCID kLocales[] = {0x0409, 0x041F, 0x0411, 0x10407, 0x040E, 0x0405, 0x0406, 0x040A,
                           0x041D, 0x0415, 0x0419, 0x0408,  0x0804, 0x0412, 0x041E, 0x042A};
  const std::vector<std::string> texts = Texts();
  for (LCID lcid : kLocales) {
    int decided = 0;
    EXPECT_EQ(0, Disagreements(lcid, texts, &decided)) << std::hex << lcid;
  }
}

// Letter case alone is left to the locale, which decides it: Turkish has a
// dotted and a dotless i as two letters. What Wine answers for i and I there
// is recorded; the shortcut holds whatever it is.
TEST(CaseBlindShortcutRulesTest, LetterCaseIsTheLocalesToJudge) {
  EXPECT_TRUE(CompareStringSaysEqual(0x0409, "i", "I"));
  EXPECT_TRUE(CompareStringSaysEqual(0x0409, ":Link qvn.hlp", ":LINK QVN.HLP"));
  RecordProperty("turkish_i_equals_I", CompareStringSaysEqual(0x041F, "i", "I") ? "yes" : "no");
  EXPECT_EQ(CaseBlindShortcut::kAskLocale, CaseBlindShortcut("i").Compare("I"));
}

// CharUpperBuffA's bytes, made the way the tool made them before it
// stopped importing user32.dll.
std::string CharUpperBuffBytes(std::string s) {
  if (!s.empty()) CharUpperBuffA(&s[0], static_cast<DWORD>(s.size()));
  return s;
}

TEST(AnsiUpperCaseRulesTest, GivesCharUpperBuffBytesForEveryByte) {
  Win32Locale locale;
  std::string all;
  for (int c = 1; c <= 0xFF; ++c) {
    const std::string one(1, static_cast<char>(c));
    EXPECT_EQ(Shown(CharUpperBuffBytes(one)), Shown(locale.AnsiUpperCase(one)))
        << "byte " << std::hex << c;
    const std::string framed = "a" + one + "z";
    EXPECT_EQ(Shown(CharUpperBuffBytes(framed)), Shown(locale.AnsiUpperCase(framed)))
        << "byte " << std::hex << c << " between letters";
    all += one;
  }
  EXPECT_EQ(Shown(CharUpperBuffBytes(all)), Shown(locale.AnsiUpperCase(all)));
  const std::string with_nul("ab\0cd", 5);
  EXPECT_EQ(Shown(CharUpperBuffBytes(with_nul)), Shown(locale.AnsiUpperCase(with_nul)));
  EXPECT_EQ("", locale.AnsiUpperCase(""));
}

// The upper-casing's own shortcut: printable ASCII has a-z as its only
// lower-case letters, in the user's locale and in every other, the dotted
// and dotless i of Turkish included.
TEST(AnsiUpperCaseRulesTest, PrintableAsciiUpperCasesAsciiLettersOnly) {
  const LCID kLocales[] = {LOCALE_USER_DEFAULT,
                           0x0409,
                           0x041F,
                           0x0411,
                           0x042C,  // Azeri: i too
                           0x10407,
                           0x040E,
                           0x0405,
                           0x0406,
                           0x0419,
                           0x0408,
                           0x0804,
                           0x0412,
                           0x041E,
                           0x042A};
  std::string printable;
  for (int c = 0x20; c <= 0x7E; ++c) printable += static_cast<char>(c);
  std::string expected = printable;
  for (char& c : expected)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  for (LCID lcid : kLocales) {
    std::string mapped(printable.size(), '\0');
    ASSERT_EQ(static_cast<int>(printable.size()),
              LCMapStringA(lcid, LCMAP_UPPERCASE | LOCALE_USE_CP_ACP, printable.data(),
                           static_cast<int>(printable.size()), &mapped[0],
                           static_cast<int>(mapped.size())))
        << std::hex << lcid;
    EXPECT_EQ(expected, mapped) << std::hex << lcid;
  }
  EXPECT_EQ(expected, CharUpperBuffBytes(printable));
  EXPECT_EQ(expected, Win32Locale().AnsiUpperCase(printable));
}

// The help file edit through the real locale: a file holding a line that
// CompareStringA calls equal to the tool's although their bytes, or their
// lengths, differ. The edit must find it as the list model finds it (an
// uninstall takes it out, an install adds nothing), byte for byte, and
// the file's other lines must stay as they are.
struct EditOutcome {
  bool changed = false;
  std::string error, bytes;
};

EditOutcome EditThroughTheLocale(bool (*edit)(Platform&, const std::string&, const std::string&,
                                              const std::string&, BeforeReplace*),
                                 const std::string& bytes, bool uninstalling,
                                 const std::string& line) {
  const char kFile[] = "C:\\D5\\Help\\delphi5.ohl";
  TestPlatform test;
  Win32Locale locale;
  Platform platform = test.With(test.registry, test.files, locale);
  test.files.Create(kFile, bytes);
  test.system.command_line = uninstalling ? "qvnSetup.exe D5" : "qvnSetup.exe D5 C:\\L C:\\H";
  EditOutcome outcome;
  try {
    outcome.changed = edit(platform, kFile, line, "LINK", nullptr);
  } catch (const Exception& e) {
    outcome.error = e.Message();
  }
  outcome.bytes = test.files.Find(kFile)->contents;
  return outcome;
}

// Each pair: the tool's line, and one the file holds that the locale calls
// equal to it, as Wine answers in the code page (which the table records).
struct EqualLines {
  unsigned code_page;
  std::string line, in_file;
};

const EqualLines kEqualLines[] = {
    // The sharp s is "ss", the ligatures two letters, the soft hyphen
    // nothing: other lengths.
    {1252, "ss", "\xdf"},
    {1252, "STRASSE",
     "stra\xdf"
     "e"},
    {1252, "ae", "\xe6"},
    {1252, "oe", "\x9c"},
    {1252, "TH", "\xfe"},
    {1252, ":Link qvn.hlp", ":Link qvn.hl\xadp"},
    {1252, ":Link qvn.hlp", ":LINK QVN.HL\xad\xadP"},
    {1254, "STRASSE",
     "stra\xdf"
     "e"},
    {1254, "ae", "\xe6"},
    {1254, ":Link qvn.hlp", ":Link qvn.hl\xadp"},
    // Full-width Latin, Greek and Cyrillic letters in either case: other
    // bytes, and the first ones no ASCII letter.
    {932, "\x82\x60\x82\x61", "\x82\x81\x82\x82"},
    {932, ":Link \x82\x60", ":LINK \x82\x81"},
    {932, "\x83\x9f", "\x83\xbf"},
    {932, "\x84\x40", "\x84\x70"},
};

void ExpectTheSameEdits(const std::string& line, const std::string& in_file) {
  // The line between others, alone, once with its first character starting
  // the line before it as well, once more after a NUL (where it is not
  // read), with every kind of line end.
  const std::string files[] = {
      "x\r\n" + in_file + "\r\ny\r\n",
      in_file.empty() ? "\n" : in_file,  // the last line without its end: no line, if empty
      "a\n" + line.substr(0, 1) + "\r" + in_file + "\n\r" + in_file + "\r\nz",
      "x\r\n" + in_file + "\r\n" + std::string(1, '\0') + line + "\r\n",
  };
  for (const std::string& bytes : files) {
    for (bool uninstalling : {false, true}) {
      const EditOutcome want =
          EditThroughTheLocale(EditContentsFileAsList, bytes, uninstalling, line);
      const EditOutcome got = EditThroughTheLocale(EditContentsFile, bytes, uninstalling, line);
      EXPECT_EQ(want.changed, got.changed) << Shown(line) << " in " << Shown(bytes);
      EXPECT_EQ(want.error, got.error) << Shown(line) << " in " << Shown(bytes);
      EXPECT_EQ(Shown(want.bytes), Shown(got.bytes)) << Shown(line) << " in " << Shown(bytes);
      // Found, so an install changes nothing; an uninstall takes it out
      // unless a NUL keeps the file from being rewritten.
      EXPECT_EQ(uninstalling && bytes.find('\0') == std::string::npos, got.changed)
          << Shown(line) << " in " << Shown(bytes);
    }
  }
}

TEST(HelpEditLocaleTest, FindsTheLinesTheLocaleCallsEqualInOtherBytesAndLengths) {
  int tried = 0;
  for (const EqualLines& pair : kEqualLines) {
    if (pair.code_page != GetACP()) continue;
    SCOPED_TRACE(Shown(pair.line) + " and " + Shown(pair.in_file));
    ASSERT_TRUE(CompareStringSaysEqual(LOCALE_USER_DEFAULT, pair.line, pair.in_file));
    ExpectTheSameEdits(pair.line, pair.in_file);
    ++tried;
  }
  EXPECT_GE(tried, 3) << "no pairs for code page " << GetACP();
}

// The same for every pair of the shortcut's table that the locale calls
// equal in other bytes, as far as they can be lines of a file.
TEST(HelpEditLocaleTest, EveryPairOfTheTableTheLocaleCallsEqual) {
  std::vector<std::string> lines;
  for (const std::string& text : Texts())
    if (text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) lines.push_back(text);
  int pairs = 0;
  for (const std::string& a : lines) {
    for (const std::string& b : lines) {
      if (a == b || !CompareStringSaysEqual(LOCALE_USER_DEFAULT, a, b)) continue;
      ExpectTheSameEdits(a, b);
      ++pairs;
    }
  }
  RecordProperty("equal_pairs_in_other_bytes", pairs);
  EXPECT_GT(pairs, 0);
}

}  // namespace
}  // namespace qvn
