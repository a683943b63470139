// Implementation here must contain only Win32 specific code.
// The process's surroundings against the real Win32 API (run under Wine).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace {

TEST(Win32SystemTest, ErrorTextsAreNeverEmptyAndEndWithoutALineBreak) {
  Win32System system;
  const std::string text = system.SystemErrorMessage(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_NE('\n', text.back());
  EXPECT_NE('\r', text.back());
  // A code the system has no text for still gives one.
  EXPECT_EQ("GetLastError() = 3735928559", system.SystemErrorMessage(0xDEADBEEF));
}

TEST(Win32SystemTest, EnvironmentVariablesOfAnySize) {
  Win32System system;
  const std::string long_value(1000, 'x');
  ASSERT_TRUE(SetEnvironmentVariableA("QVN_TEST_VARIABLE", long_value.c_str()));
  EXPECT_EQ(long_value, system.EnvironmentVariable("QVN_TEST_VARIABLE"));
  ASSERT_TRUE(SetEnvironmentVariableA("QVN_TEST_VARIABLE", nullptr));
  EXPECT_EQ("", system.EnvironmentVariable("QVN_TEST_VARIABLE"));
}

TEST(Win32SystemTest, LocalTimeIsTheClockNow) {
  Win32System system;
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  const std::string text = system.LocalTime();
  GetLocalTime(&after);
  ASSERT_EQ(19u, text.size()) << text;
  char expected[32];
  // Only a change of the minute in between could tell them apart.
  for (const SYSTEMTIME& t : {before, after}) {
    snprintf(expected, sizeof expected, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay,
             t.wHour, t.wMinute);
    if (text.compare(0, 16, expected) == 0) return;
  }
  ADD_FAILURE() << text << " is not " << expected;
}

TEST(Win32SystemTest, ProgramPathIsTheLongFullPath) {
  Win32System system;
  const std::string path = system.ProgramPath();
  EXPECT_EQ(path.npos, path.find('~')) << path;
  EXPECT_EQ(':', path[1]) << path;
  const std::string tail = "qvn_win32_tests.exe";
  ASSERT_GT(path.size(), tail.size());
  EXPECT_EQ(0, lstrcmpiA(tail.c_str(), path.c_str() + path.size() - tail.size())) << path;
}

}  // namespace
}  // namespace qvn
