// Implementation here must contain only Win32 specific code.
// The process's surroundings against the real Win32 API (run under Wine).
#include <gtest/gtest.h>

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
