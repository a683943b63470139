#include "ide/command_line.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLineTest, SplittingRules) {
  struct Case {
    const char* line;
    Args tokens;
  } cases[] = {
      {"", {}},
      {"prog", {"prog"}},
      {"prog D5 C:\\Lib C:\\Help", {"prog", "D5", "C:\\Lib", "C:\\Help"}},
      // Any character 1 to 32 separates; runs of them are one separator.
      {"prog\tD5\x01\x1f  \r\nX", {"prog", "D5", "X"}},
      // Characters above 127 are ordinary.
      {"prog \xe9t\xe9 \xff", {"prog", "\xe9t\xe9", "\xff"}},
      {"prog \"D5\"", {"prog", "D5"}},
      {"prog \"C:\\Program Files\\Q Lib\" x", {"prog", "C:\\Program Files\\Q Lib", "x"}},
      // A backslash before the closing quote is ordinary; the quote closes.
      {"prog \"C:\\Q Lib\\\" x", {"prog", "C:\\Q Lib\\", "x"}},
      // Text after a closing quote continues the token.
      {"prog C:\\\"Q Lib\"\\x y", {"prog", "C:\\Q Lib\\x", "y"}},
      // A quoted stretch runs to the end of the line when unclosed.
      {"prog \"a b", {"prog", "a b"}},
      // A pair of quotes where a token would start is skipped, and so are
      // the separators behind it: the next token takes the empty one's place.
      {"prog D5 \"\" C:\\Help", {"prog", "D5", "C:\\Help"}},
      {"prog D5 \"\"\"\" \"\"C:\\Help", {"prog", "D5", "C:\\Help"}},
      // Inside a token a pair is an empty stretch.
      {"prog a\"\"b", {"prog", "ab"}},
      // A pair, then a lone quote whose stretch runs to the end.
      {"prog D5 \"\"\" C:\\Lib", {"prog", "D5", " C:\\Lib"}},
      // An empty token (a lone quote at the end) ends the list.
      {"prog D5 \"\"\"", {"prog", "D5"}},
      {"prog \" D5", {"prog", " D5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.tokens, SplitCommandLine(c.line));
  }
}

TEST(CommandLineTest, EmbeddedNulEndsTheLine) {
  EXPECT_EQ(Args({"prog", "D5"}), SplitCommandLine(std::string("prog D5\0 C:\\Lib", 15)));
}

TEST(CommandLineTest, ParamStrNumbersFromTheTokenAfterTheProgram) {
  const std::string line = "\"C:\\Setup Dir\\qvnSetup.exe\" D5 C:\\Lib C:\\Help extra";
  EXPECT_EQ("D5", ParamStr(line, 1));
  EXPECT_EQ("C:\\Lib", ParamStr(line, 2));
  EXPECT_EQ("C:\\Help", ParamStr(line, 3));
  EXPECT_EQ("extra", ParamStr(line, 4));
  EXPECT_EQ("", ParamStr(line, 5));
  EXPECT_EQ("", ParamStr("qvnSetup.exe", 1));
}

TEST(CommandLineTest, TokensOfAnyLength) {
  const std::string dir(10000, 'x');
  EXPECT_EQ(dir, ParamStr("prog D5 \"" + dir + "\"", 2));
  EXPECT_EQ(dir, ParamStr("prog D5 " + dir, 2));
}

}  // namespace
}  // namespace qvn
