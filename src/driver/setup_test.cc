#include "driver/setup.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "ide/run_state.h"
#include "ide/targets.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

struct Call {
  uint8_t index;
  std::string package_dir, help_dir;
  bool uninstalling;
  bool operator==(const Call& o) const {
    return index == o.index && package_dir == o.package_dir && help_dir == o.help_dir &&
           uninstalling == o.uninstalling;
  }
};

std::vector<Call>* g_calls;

// Records the target and the globals that RunTarget set for it.
void RecordingRunner(Platform& platform, uint8_t index) {
  RunTarget(platform, index);
  g_calls->push_back({IdeIndex, PackageDir, HelpDir, Uninstalling});
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls = &calls_; }
  void TearDown() override { g_calls = nullptr; }

  void Run(const std::string& args) {
    test_.system.command_line = "qvnSetup.exe " + args;
    DispatchCommandLine(test_.platform(), RecordingRunner);
  }

  TestPlatform test_;
  std::vector<Call> calls_;
};

TEST_F(DispatchTest, EachCodeSelectsItsTarget) {
  // The command line's codes, as installers write them.
  const char* const codes[kTargetCount] = {"D4", "D5", "D6", "C4", "C5"};
  for (uint8_t i = 0; i < kTargetCount; ++i) {
    calls_.clear();
    Run(std::string(codes[i]) + " C:\\Lib C:\\Help");
    EXPECT_EQ(std::vector<Call>({{i, "C:\\Lib", "C:\\Help", false}}), calls_) << codes[i];
  }
  EXPECT_EQ(0, test_.system.beeps);
}

TEST_F(DispatchTest, CustomAndAutomaticRunAllTargetsInOrder) {
  for (const char* code : {"Custom", "Automatic"}) {
    calls_.clear();
    Run(std::string(code) + " C:\\Lib");
    std::vector<Call> expected;
    for (uint8_t i = 0; i < kTargetCount; ++i) expected.push_back({i, "C:\\Lib", "", false});
    EXPECT_EQ(expected, calls_) << code;
  }
}

TEST_F(DispatchTest, UnknownCodesBeepAndRunNothing) {
  for (const char* args : {"", "d5", "D55", "automatic", "D", "\"\"", "D5x C:\\Lib"}) {
    calls_.clear();
    test_.system.beeps = 0;
    Run(args);
    EXPECT_TRUE(calls_.empty()) << args;
    EXPECT_EQ(1, test_.system.beeps) << args;
  }
  EXPECT_EQ(0, test_.registry.opens());
}

TEST_F(DispatchTest, QuotedCodeAndArguments) {
  Run("\"D5\" \"C:\\Program Files\\Q\\Lib\" \"C:\\Q Help\\\"");
  EXPECT_EQ(std::vector<Call>({{1, "C:\\Program Files\\Q\\Lib", "C:\\Q Help\\", false}}), calls_);
}

TEST_F(DispatchTest, UninstallWhenThePackageDirectoryIsMissing) {
  Run("D5");
  EXPECT_EQ(std::vector<Call>({{1, "", "", true}}), calls_);
}

TEST_F(DispatchTest, QuotePairShiftsTheHelpDirectoryIntoThePackageDirectory) {
  Run("D5 \"\" C:\\Help");
  EXPECT_EQ(std::vector<Call>({{1, "C:\\Help", "", false}}), calls_);
}

TEST_F(DispatchTest, ArgumentsAfterTheThirdAreIgnored) {
  Run("C4 C:\\Lib C:\\Help C:\\Other more");
  EXPECT_EQ(std::vector<Call>({{3, "C:\\Lib", "C:\\Help", false}}), calls_);
}

// The help step runs on every uninstall, and on an install only when it is
// given a help directory: its Windows Help values show whether it ran.
TEST(RunTargetTest, TheHelpStepRunsOnUninstallAndOnAnInstallWithAHelpDirectory) {
  const char kWinHelp[] = "Software\\Microsoft\\Windows\\Help";
  const struct {
    const char* args;
    const char* help_value;  // nullptr: deleted
  } cases[] = {
      {"D5", nullptr},
      {"D5 C:\\Q\\Lib", "C:\\Old\\Help"},
      {"D5 C:\\Q\\Lib C:\\Q\\Help", "C:\\Q\\Help"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    TestPlatform test;
    test.registry.PutString(RootKey::kLocalMachine, kWinHelp, "qvn.hlp", "C:\\Old\\Help");
    test.registry.CreateKey(RootKey::kCurrentUser, IdeRegistryKey(1) + KnownPackagesKey);
    test.modules.AddPackage("C:\\Q\\Lib\\qvn.bpl", u"Quorvane");
    test.system.command_line = std::string("qvnSetup.exe ") + c.args;
    EXPECT_EQ(0, RunGuarded(test.platform()));
    EXPECT_TRUE(test.system.debug_output.empty());
    const MemoryRegistry::Value* value =
        test.registry.Get(RootKey::kLocalMachine, kWinHelp, "qvn.hlp");
    if (c.help_value) {
      ASSERT_NE(nullptr, value);
      EXPECT_EQ(std::string(c.help_value) + '\0', value->data);
    } else {
      EXPECT_EQ(nullptr, value);
    }
  }
}

void ThrowingRunner(Platform&, uint8_t index) {
  g_calls->push_back({index, "", "", false});
  if (index == 1)
    throw EFOpenError("Cannot open file C:\\D5\\Help\\delphi5.ohc", kErrorSharingViolation);
}

TEST_F(DispatchTest, AnErrorSkipsTheRestAndReachesOnlyTheDebuggerOutput) {
  test_.system.command_line = "qvnSetup.exe Automatic C:\\Lib C:\\Help";
  EXPECT_EQ(0, RunGuarded(test_.platform(), ThrowingRunner));
  ASSERT_EQ(2u, calls_.size());  // targets 2 to 4 are not run
  EXPECT_EQ(1, calls_.back().index);
  // The tool's message, then the system's text for the code on a line of
  // its own (the test system's "Error 32." for a sharing violation).
  EXPECT_EQ(std::vector<std::string>(
                {"qvnSetup: Cannot open file C:\\D5\\Help\\delphi5.ohc\r\nError 32."}),
            test_.system.debug_output);
  EXPECT_EQ(0, test_.system.beeps);
}

// A registry failure's first line is the message as the design words it;
// the IDE and the key it failed in follow, after the system's text, for
// the people who support installs.
TEST(RunTargetTest, ARegistryFailureNamesItsIdeAndKeyAfterItsMessage) {
  const std::string library = IdeRegistryKey(3) + LibraryKey;
  const struct {
    const char* what;
    std::function<void(MemoryRegistry&)> plant;
    std::string line;
  } cases[] = {
      {"a read that fails",
       [&](MemoryRegistry& r) {
         r.PutString(RootKey::kCurrentUser, library, "Search Path", "$(BCB)\\Lib");
         r.FailReads(RootKey::kCurrentUser, library, kErrorAccessDenied);
       },
       "qvnSetup: Failed to get data for 'Search Path'\r\nError 5.\r\nC++Builder 4: HKCU\\" +
           library},
      {"data of another type",
       [&](MemoryRegistry& r) {
         r.Put(RootKey::kCurrentUser, library, "Search Path", kRegDword, "\x01\0\0\0");
       },
       "qvnSetup: Invalid data type for 'Search Path'\r\nC++Builder 4: HKCU\\" + library},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestPlatform test;
    test.registry.CreateKey(RootKey::kCurrentUser, IdeRegistryKey(3) + KnownPackagesKey);
    c.plant(test.registry);
    test.modules.AddPackage("C:\\Q\\Lib\\qvn.bpl", u"Quorvane");
    test.system.command_line = "qvnSetup.exe C4 C:\\Q\\Lib";
    EXPECT_EQ(0, RunGuarded(test.platform()));
    EXPECT_EQ(std::vector<std::string>({c.line}), test.system.debug_output);
  }
}

void ThrowsRuntimeError(Platform&, uint8_t) { throw std::runtime_error("bad_alloc or the like"); }
void ThrowsSomethingElse(Platform&, uint8_t) { throw 42; }

TEST_F(DispatchTest, GuardAlsoSwallowsErrorsOutsideTheExceptionFamily) {
  test_.system.command_line = "qvnSetup.exe D5";
  EXPECT_EQ(0, RunGuarded(test_.platform(), ThrowsRuntimeError));
  EXPECT_EQ(0, RunGuarded(test_.platform(), ThrowsSomethingElse));
  EXPECT_EQ(
      std::vector<std::string>({"qvnSetup: bad_alloc or the like", "qvnSetup: unknown error"}),
      test_.system.debug_output);
}

TEST_F(DispatchTest, GuardAlwaysExitsWithZeroAndIsSilent) {
  test_.system.command_line = "qvnSetup.exe Automatic C:\\Lib C:\\Help";
  EXPECT_EQ(0, RunGuarded(test_.platform()));
  EXPECT_TRUE(test_.system.debug_output.empty());
  test_.system.command_line = "qvnSetup.exe";
  EXPECT_EQ(0, RunGuarded(test_.platform()));
  EXPECT_EQ(1, test_.system.beeps);
}

// Notes for each target whether the run lock was held while it ran.
void LockNotingRunner(Platform& platform, uint8_t index) {
  const bool held = static_cast<TestSystem&>(platform.running).run_lock_held;
  g_calls->push_back({index, held ? "held" : "free", "", false});
}

TEST_F(DispatchTest, TheWholeRunHoldsTheRunLock) {
  test_.system.command_line = "qvnSetup.exe Automatic C:\\Lib";
  EXPECT_EQ(0, RunGuarded(test_.platform(), LockNotingRunner));
  ASSERT_EQ(kTargetCount, calls_.size());
  for (const Call& call : calls_) EXPECT_EQ("held", call.package_dir) << int(call.index);
  EXPECT_FALSE(test_.system.run_lock_held);
  EXPECT_FALSE(test_.system.user_lock_held);
  // Taken once, for the whole run, the user's first, with a bound of
  // minutes: a run waits for the one before it rather than give up after a
  // short wait, but not for ever on one that hangs.
  ASSERT_EQ(std::vector<TestSystem::LockWait>(
                {{UserRunLockName(test_.system.token_user), kRunLockTimeoutMs},
                 {kMachineRunLockName, kRunLockTimeoutMs}}),
            test_.system.run_lock_waits);
  EXPECT_TRUE(test_.system.named_objects.empty()) << "a lock left behind";
  EXPECT_GE(kRunLockTimeoutMs, 60u * 1000);
  EXPECT_LT(kRunLockTimeoutMs, 0xFFFFFFFFu);  // INFINITE
  EXPECT_TRUE(test_.system.debug_output.empty());

  // Let go also when an error ends the run.
  calls_.clear();
  EXPECT_EQ(0, RunGuarded(test_.platform(), ThrowingRunner));
  EXPECT_FALSE(test_.system.run_lock_held);
  EXPECT_EQ(2u, calls_.size());
}

TEST_F(DispatchTest, WithoutTheRunLockTheRunGoesOnAndSaysSo) {
  // The machine's lock as another run holds it, and one that a run may
  // neither make nor open (its list grants Administrators nothing).
  TestSystem::NamedObject held, closed;
  held.security = {kAdministratorsSid,
                   true,
                   {{true, 0, kMutexAllAccess, kLocalSystemSid},
                    {true, 0, kMutexAllAccess, kAdministratorsSid}}};
  held.state = TestSystem::NamedObject::State::kHeld;
  closed.security = {kLocalSystemSid, true, {{true, 0, kMutexAllAccess, kLocalSystemSid}}};
  const struct Case {
    TestSystem::NamedObject object;
    const char* message;
  } cases[] = {
      {held, "qvnSetup: another run still holds the run lock after 5 minutes; going on without it"},
      {closed, "qvnSetup: cannot take the run lock; going on without it. Error 5."},
  };
  for (const Case& c : cases) {
    TestPlatform test;
    test.system.named_objects[kMachineRunLockName] = c.object;
    test.system.command_line = "qvnSetup.exe Automatic C:\\Lib";
    calls_.clear();
    EXPECT_EQ(0, RunGuarded(test.platform(), LockNotingRunner));
    // Every target as today, only without the lock.
    ASSERT_EQ(kTargetCount, calls_.size()) << c.message;
    for (const Call& call : calls_) EXPECT_EQ("free", call.package_dir);
    EXPECT_EQ(std::vector<std::string>({c.message}), test.system.debug_output);
  }
}

int g_suppressed_at_first_target = -1;
void NotesTheErrorMode(Platform& platform, uint8_t) {
  if (g_suppressed_at_first_target < 0)
    g_suppressed_at_first_target =
        static_cast<TestSystem&>(platform.process).error_boxes_suppressed;
}

// A help folder on a drive without a medium would otherwise have Windows
// ask the user, holding the installer, before the tool could fail quietly.
TEST_F(DispatchTest, ErrorBoxesAreOffBeforeAnyTargetRuns) {
  test_.system.command_line = "qvnSetup.exe Automatic A:\\Lib A:\\Help";
  g_suppressed_at_first_target = -1;
  EXPECT_EQ(0, RunGuarded(test_.platform(), NotesTheErrorMode));
  EXPECT_EQ(1, g_suppressed_at_first_target);
  // Also when the run is only a beep.
  test_.system.command_line = "qvnSetup.exe";
  EXPECT_EQ(0, RunGuarded(test_.platform()));
  EXPECT_EQ(2, test_.system.error_boxes_suppressed);
  EXPECT_EQ(0, test_.registry.opens());
}

}  // namespace
}  // namespace qvn
