/*
 * Runs ReportRunningIde against the in-memory platform of TestPlatform and compares the lines that
 * reach the debug output. A test first puts RootDir in the registry and processes in the list,
 * then sets the run state, and only then makes the call, because the function takes its target
 * from that state. Besides the text, the tests check what was asked on the way: which program was
 * looked up, whether the disk was touched and whether a registry key stayed open.
 */
#include "library/ide_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/run_state.h"
#include "ide/targets.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

// IdeBinDir reads RootDir under this root, so a value placed under the user's root would not be
// found.
constexpr RootKey kHklm = RootKey::kLocalMachine;
using Texts = std::vector<std::string>;

// Each case must match on the whole path and on the owner. RootDir C:\Program
// Files\Borland\Delphi5 becomes ...\Delphi5\Bin\delphi32.exe, and both sides are upper-cased
// before they are compared; Delphi5X, which merely starts alike, therefore stays silent.
TEST(ReportRunningIdeTest, OnlyThisUsersProcessOfThisIdesProgramInItsBinFolder) {
  const char kD5Program[] = "C:\\Program Files\\Borland\\Delphi5\\Bin\\delphi32.exe";
  // The "qvnSetup: " in front is not part of the message ReportRunningIde builds; it is added
  // behind Warn. The path is the one from the process list in its own spelling, since upper-casing
  // serves the comparison alone.
  const char kD5Line[] =
      "qvnSetup: Delphi 5 is running (process 1234, C:\\Program "
      "Files\\Borland\\Delphi5\\Bin\\delphi32.exe); it may write its own settings back when it "
      "closes, over what this run changed: close it and install again.";
  using Listed = TestSystem::ListedProcess;
  struct Case {
    const char* what;
    uint8_t index;
    const char* root;  // the IDE's RootDir; nullptr: none
    // The program name the lookup goes by, then the process itself: its id, its full path and
    // whether this user owns it.
    std::vector<Listed> processes;
    Texts lines;
  } cases[] = {
      {"this user's Delphi 5",
       1,
       "C:\\Program Files\\Borland\\Delphi5",
       {{"delphi32.exe", {1234, kD5Program, true}}},
       {kD5Line}},
      {"in other letter case, RootDir with a trailing backslash",
       1,
       "c:\\program files\\borland\\delphi5\\",
       {{"DELPHI32.EXE", {1234, "C:\\PROGRAM FILES\\Borland\\Delphi5\\bin\\Delphi32.exe", true}}},
       {"qvnSetup: Delphi 5 is running (process 1234, C:\\PROGRAM "
        "FILES\\Borland\\Delphi5\\bin\\Delphi32.exe); it may write its own settings back when it "
        "closes, over what this run changed: close it and install again."}},
      {"another user's",
       1,
       "C:\\Program Files\\Borland\\Delphi5",
       {{"delphi32.exe", {1234, kD5Program, false}}},
       {}},
      {"another IDE's folder",
       1,
       "C:\\Program Files\\Borland\\Delphi5",
       {{"delphi32.exe", {77, "C:\\Program Files\\Borland\\Delphi6\\Bin\\delphi32.exe", true}},
        {"delphi32.exe", {78, "C:\\Program Files\\Borland\\Delphi5X\\Bin\\delphi32.exe", true}}},
       {}},
      {"beside Bin, not in it",
       1,
       "C:\\Program Files\\Borland\\Delphi5",
       {{"delphi32.exe", {77, "C:\\Program Files\\Borland\\Delphi5\\delphi32.exe", true}}},
       {}},
      {"a path the system would not tell",
       1,
       "C:\\Program Files\\Borland\\Delphi5",
       {{"delphi32.exe", {77, "", true}}},
       {}},
      {"the other program name of the family",
       1,
       "C:\\Program Files\\Borland\\Delphi5",
       {{"bcb.exe", {77, "C:\\Program Files\\Borland\\Delphi5\\Bin\\bcb.exe", true}}},
       {}},
      {"no RootDir: nothing to compare with",
       1,
       nullptr,
       {{"delphi32.exe", {1234, kD5Program, true}}},
       {}},
      {"two of them",
       4,
       "C:\\CB5",
       {{"bcb.exe", {10, "C:\\CB5\\Bin\\bcb.exe", true}},
        {"bcb.exe", {11, "C:\\CB5\\Bin\\bcb.exe", false}},
        {"bcb.exe", {12, "C:\\CB5\\Bin\\bcb.exe", true}}},
       {"qvnSetup: C++Builder 5 is running (process 10, C:\\CB5\\Bin\\bcb.exe); it may write its "
        "own settings back when it closes, over what this run changed: close it and install "
        "again.",
        "qvnSetup: C++Builder 5 is running (process 12, C:\\CB5\\Bin\\bcb.exe); it may write its "
        "own settings back when it closes, over what this run changed: close it and install "
        "again."}},
  };
  for (const Case& c : cases) {
    TestPlatform test;
    // Without a root no key is created, so IdeBinDir gives an empty folder and the report ends
    // before the process list.
    if (c.root) test.registry.PutString(kHklm, IdeRegistryKey(c.index), "RootDir", c.root);
    test.system.processes = c.processes;
    // Two arguments lead to the "install again" wording; the uninstall test passes one. They are
    // set before SetRunState.
    test.system.SetArguments({"X", "C:\\Q\\Lib"});
    SetRunState(test.system, c.index);
    ReportRunningIde(test.platform());
    // Whole lists are compared, so an extra line or another order fails too: processes 10 and 12
    // must be named in list order, without 11.
    EXPECT_EQ(c.lines, test.system.debug_output) << c.what;
    // The list is not asked for an IDE that has no folder to run from.
    EXPECT_EQ(c.root ? Texts{IdeProgramName(c.index)} : Texts{}, test.system.processes_looked_for)
        << c.what;
    // IdeBinDir leaves by several returns, and its local TRegistry has to close the key on each of
    // them.
    EXPECT_EQ(0, test.registry.open_keys()) << c.what;
  }
}

// The process list gives a program's path in its long form; a RootDir
// written in 8.3 names is compared in its long form too.
TEST(ReportRunningIdeTest, ARootDirInShortFormIsComparedInItsLongForm) {
  const char kD5Program[] = "C:\\Program Files\\Borland\\Delphi5\\Bin\\delphi32.exe";
  const struct {
    const char* root;
    // Whether the warning is expected for this spelling of RootDir.
    bool named;
  } cases[] = {
      {"C:\\PROGRA~1\\Borland\\DELPHI~1", true},
      {"c:\\progra~1\\borland\\delphi~1\\", true},
      {"C:\\PROGRA~1\\Borland\\DELPHI~2", false},  // Delphi 6's folder
      {"C:\\PROGRA~2\\Borland\\DELPHI~1", false},  // no such folder
  };
  for (const auto& c : cases) {
    TestPlatform test;
    test.files.AddShortName("C:\\PROGRA~1", "C:\\Program Files");
    // The short name is registered below the long parent folder, so C:\PROGRA~1\Borland\DELPHI~1
    // takes both entries to become the Delphi5 folder.
    test.files.AddShortName("C:\\Program Files\\Borland\\DELPHI~1",
                            "C:\\Program Files\\Borland\\Delphi5");
    test.files.AddShortName("C:\\Program Files\\Borland\\DELPHI~2",
                            "C:\\Program Files\\Borland\\Delphi6");
    test.files.Create(kD5Program, "");
    // Delphi 6 has its program too, so DELPHI~2 leads to a real file and is turned down for its
    // different long path.
    test.files.Create("C:\\Program Files\\Borland\\Delphi6\\Bin\\delphi32.exe", "");
    test.registry.PutString(kHklm, IdeRegistryKey(1), "RootDir", c.root);
    test.system.processes = {{"delphi32.exe", {1234, kD5Program, true}}};
    test.system.SetArguments({"D5", "C:\\Q\\Lib"});
    SetRunState(test.system, 1);
    ReportRunningIde(test.platform());
    EXPECT_EQ(c.named ? Texts({"qvnSetup: Delphi 5 is running (process 1234, C:\\Program "
                               "Files\\Borland\\Delphi5\\Bin\\delphi32.exe); it may write its "
                               "own settings back when it closes, over what this run changed: "
                               "close it and install again."})
                      : Texts(),
              test.system.debug_output)
        << c.root;
  }
  // With no process of the program running, the disk is not asked.
  TestPlatform test;
  // The "~" matters here: with it in the path, only the return on an empty process list comes
  // before LongPathOf. Without it the check on calls() would pass whatever the order of the steps.
  test.registry.PutString(kHklm, IdeRegistryKey(1), "RootDir", "C:\\PROGRA~1\\Borland\\D5");
  SetRunState(test.system, 1);
  ReportRunningIde(test.platform());
  EXPECT_TRUE(test.files.calls().empty());
}

TEST(ReportRunningIdeTest, TheUninstallAsksForAnUninstallAndNothingBreaksTheRun) {
  TestPlatform test;
  test.registry.PutString(kHklm, IdeRegistryKey(0), "RootDir", "C:\\D4");
  test.system.processes = {{"delphi32.exe", {5, "C:\\D4\\Bin\\delphi32.exe", true}}};
  test.system.SetArguments({"D4"});
  SetRunState(test.system, 0);
  ReportRunningIde(test.platform());
  EXPECT_EQ(Texts({"qvnSetup: Delphi 4 is running (process 5, C:\\D4\\Bin\\delphi32.exe); it may "
                   "write its own settings back when it closes, over what this run changed: "
                   "close it and uninstall again."}),
            test.system.debug_output);
  // A process list that fails, and a RootDir of another type, say nothing
  // and end nothing.
  test.system.debug_output.clear();
  // The matching process is still listed, so the silence comes from the error code and not from an
  // empty list.
  test.system.find_processes_answer = kErrorAccessDenied;
  ReportRunningIde(test.platform());
  // Put back before the next call; otherwise the failing list alone would keep that call silent,
  // whatever RootDir holds.
  test.system.find_processes_answer = kErrorSuccess;
  // ReadString raises ERegistryException for this type, and IdeBinDir turns that into an empty
  // folder. The length is given because a plain C string would end at the first zero byte.
  test.registry.Put(kHklm, IdeRegistryKey(0), "RootDir", kRegDword, std::string("\1\0\0\0", 4));
  ReportRunningIde(test.platform());
  EXPECT_TRUE(test.system.debug_output.empty());
  // Covers the path through the exception as well: the key was already open when ReadString
  // raised.
  EXPECT_EQ(0, test.registry.open_keys());
}

}  // namespace
}  // namespace qvn
