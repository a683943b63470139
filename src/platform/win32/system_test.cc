// The process's surroundings against the real Win32 API (run under Wine).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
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

// The run lock as two runs see it: the second waits while the first holds
// it, gets it once the first lets go, and takes over one whose holder ended
// without letting go. Each "run" is a thread of its own, as a mutex belongs
// to the thread that took it.
struct LockAttempt {
  uint32_t timeout_ms;
  Win32Error result = -1;
};

DWORD WINAPI TryLock(void* param) {
  auto* attempt = static_cast<LockAttempt*>(param);
  Win32System system;
  std::unique_ptr<RunLock> lock;
  RunLockFinding found;
  attempt->result = system.LockRun(RunLockKind::kMachine, attempt->timeout_ms, &lock, &found);
  return 0;
}

Win32Error LockFromAnotherThread(uint32_t timeout_ms) {
  LockAttempt attempt{timeout_ms};
  HANDLE thread = CreateThread(nullptr, 0, TryLock, &attempt, 0, nullptr);
  if (!thread) return -2;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return attempt.result;
}

DWORD WINAPI LockAndEnd(void* left) {
  Win32System system;
  std::unique_ptr<RunLock> lock;
  RunLockFinding found;
  if (system.LockRun(RunLockKind::kMachine, 0, &lock, &found) != kErrorSuccess) return 1;
  // Ends with the mutex taken; the object's handle stays open (with the
  // caller, who closes it after the test), so the mutex outlives the
  // thread, abandoned, as a killed run leaves it.
  *static_cast<std::unique_ptr<RunLock>*>(left) = std::move(lock);
  return 0;
}

TEST(Win32SystemTest, RunLockLetsOneRunAtATime) {
  Win32System system;
  {
    std::unique_ptr<RunLock> lock;
    RunLockFinding found;
    ASSERT_EQ(kErrorSuccess, system.LockRun(RunLockKind::kMachine, 1000, &lock, &found));
    ASSERT_NE(nullptr, lock);
    EXPECT_EQ(kErrorWaitTimeout, LockFromAnotherThread(200));
  }
  EXPECT_EQ(kErrorSuccess, LockFromAnotherThread(200));

  std::unique_ptr<RunLock> left_by_the_killed_run;
  HANDLE thread = CreateThread(nullptr, 0, LockAndEnd, &left_by_the_killed_run, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 1;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  ASSERT_EQ(0u, code);
  std::unique_ptr<RunLock> lock;
  RunLockFinding found;
  EXPECT_EQ(kErrorSuccess, system.LockRun(RunLockKind::kMachine, 200, &lock, &found));
  EXPECT_NE(nullptr, lock);
}

TEST(Win32SystemTest, ErrorBoxesOffKeepWhatTheParentTurnedOff) {
  Win32System system;
  const UINT saved = SetErrorMode(SEM_NOGPFAULTERRORBOX);
  system.SuppressErrorBoxes();
  EXPECT_EQ(
      static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX),
      GetErrorMode());
  SetErrorMode(saved);
}

TEST(Win32SystemTest, EnvironmentVariablesOfAnyLength) {
  Win32System system;
  const std::string name = "QVN_TEST_VARIABLE";
  ASSERT_TRUE(SetEnvironmentVariableA(name.c_str(), nullptr));
  EXPECT_EQ("", system.EnvironmentVariable(name));
  for (const std::string& value : {std::string("C:\\Users\\a\\AppData\\Local"),
                                   std::string(300, 'x'), std::string(255, 'y')}) {
    ASSERT_TRUE(SetEnvironmentVariableA(name.c_str(), value.c_str()));
    EXPECT_EQ(value, system.EnvironmentVariable(name));
    EXPECT_EQ(value, system.EnvironmentVariable("qvn_test_variable"));  // any letter case
  }
  ASSERT_TRUE(SetEnvironmentVariableA(name.c_str(), nullptr));
}

// The beep brings user32.dll in, from the system folder; this test program
// does not import it, so that it is the beep that loads it. Wine keeps it
// loaded once it was, whatever FreeLibrary says.
TEST(Win32SystemTest, BeepLoadsUser32FromTheSystemFolder) {
  Win32System system;
  ASSERT_EQ(nullptr, GetModuleHandleA("user32.dll"));
  system.MessageBeep();
  HMODULE user32 = GetModuleHandleA("user32.dll");
  ASSERT_NE(nullptr, user32);
  char path[MAX_PATH], folder[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(user32, path, MAX_PATH), 0u);
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(0, CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path, length, folder, length) -
                   CSTR_EQUAL)
      << path;
}

}  // namespace
}  // namespace qvn
