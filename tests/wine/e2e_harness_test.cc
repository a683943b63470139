// The harness's own checks under Wine: that a run reports the exact command
// line, the exit code, the debugger output and a window, and that the reset
// and the snapshots see what they claim to.
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace qvn {
namespace e2e {
namespace {

std::string Probe() { return TestExeDir() + "\\window_probe.exe"; }

class HarnessE2ETest : public E2ETest {};

TEST_F(HarnessE2ETest, RunPassesTheExactLineAndReportsExitCodeOutputAndWindow) {
  // Runs of blanks, an empty quoted pair, an escaped quote and a tab would all be at risk if
  // anything on the way split the line and joined it again.
  const std::string line = "probe   \"\"  a\\\" b\tc";
  ToolRun run = RunProgram(Probe(), line);
  // The probe's code is not 0, so it cannot be mistaken for the default in ToolRun.
  EXPECT_EQ(7u, run.exit_code);
  EXPECT_EQ(line, run.debug_output);
  EXPECT_FALSE(run.opened_window);

  run = RunProgram(Probe(), "probe --window");
  EXPECT_EQ(7u, run.exit_code);
  EXPECT_EQ("probe --window|window", run.debug_output);
  EXPECT_TRUE(run.opened_window);
}

TEST_F(HarnessE2ETest, ResetClearsWhatTheToolTouchesAndNothingElse) {
  const std::string d5 = std::string(kBorlandKey) + "\\Delphi\\5.0\\Known Packages";
  PutString(HKEY_CURRENT_USER, d5, "C:\\P\\qvn.bpl", "Quorvane");
  PutString(HKEY_LOCAL_MACHINE, std::string(kBorlandKey) + "\\Delphi\\5.0", "RootDir", "C:\\D5");
  // The upper-case name checks that the reset ignores case.
  for (const char* name : {"qvn.hlp", "QVN.CNT", "qvn.toc", "delphi5.hlp", "bcb4.hlp"})
    PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, name, "C:\\H");
  PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, "other.hlp", "C:\\O");
  // Without a digit after "delphi" this name is outside the reset's pattern and has to survive.
  PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, "delphi.hlp", "C:\\O");
  WriteFile(Scratch("a\\b\\c.txt"), "x");

  ResetState();
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kBorlandKey));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kBorlandKey));
  EXPECT_EQ(std::nullopt, ReadValue(HKEY_LOCAL_MACHINE, kWinHelpKey, "qvn.cnt"));
  EXPECT_EQ(std::nullopt, ReadValue(HKEY_LOCAL_MACHINE, kWinHelpKey, "bcb4.hlp"));
  EXPECT_EQ(Sz("C:\\O"), ReadValue(HKEY_LOCAL_MACHINE, kWinHelpKey, "other.hlp"));
  EXPECT_EQ(Sz("C:\\O"), ReadValue(HKEY_LOCAL_MACHINE, kWinHelpKey, "delphi.hlp"));
  // The reset leaves these two alone, so they are removed by hand or they would stay in the shared
  // key for later tests. The checks above are EXPECTs, so a failed one does not skip this.
  DeleteValue(HKEY_LOCAL_MACHINE, kWinHelpKey, "other.hlp");
  DeleteValue(HKEY_LOCAL_MACHINE, kWinHelpKey, "delphi.hlp");
  EXPECT_TRUE(DirectoryExists(ScratchDir()));
  EXPECT_TRUE(SnapshotFiles(ScratchDir()).empty());
}

TEST_F(HarnessE2ETest, ValuesKeepTheirExactTypeAndBytes) {
  const std::string key = std::string(kBorlandKey) + "\\Delphi\\5.0\\Library";
  // Through the A calls Wine ends string data with a NUL when it lacks one, so
  // the embedded NUL is followed by a terminating one here.
  PutValue(HKEY_CURRENT_USER, key, "Search Path", REG_EXPAND_SZ, std::string("a\0b\0", 4));
  // Data of size 0 must read back as an existing empty value, unlike the missing one below, which
  // gives nullopt.
  PutValue(HKEY_CURRENT_USER, key, "empty", REG_BINARY, "");
  PutString(HKEY_CURRENT_USER, key, "Browsing Path", ";C:\\S");
  // The length is explicit because a plain literal would end at the first NUL. The name is asked
  // for in another case than it was stored in.
  EXPECT_EQ((RegValue{REG_EXPAND_SZ, std::string("a\0b\0", 4)}),
            ReadValue(HKEY_CURRENT_USER, key, "search path"));
  EXPECT_EQ((RegValue{REG_BINARY, ""}), ReadValue(HKEY_CURRENT_USER, key, "empty"));
  // PutString stores the closing NUL as well: five characters and the NUL make 6 bytes.
  EXPECT_EQ((RegValue{REG_SZ, std::string(";C:\\S\0", 6)}),
            ReadValue(HKEY_CURRENT_USER, key, "Browsing Path"));
  EXPECT_EQ(std::nullopt, ReadValue(HKEY_CURRENT_USER, key, "missing"));
  // A missing key reads like a missing value and does not throw.
  EXPECT_EQ(std::nullopt, ReadValue(HKEY_CURRENT_USER, key + "\\Missing", "x"));
  // Wine lists values by name folded to lower case.
  EXPECT_EQ((std::vector<std::string>{"Browsing Path", "empty", "Search Path"}),
            ValueNames(HKEY_CURRENT_USER, key));
}

// Each change but the last is undone and compared again, so that the next inequality can only come
// from the next change.
TEST_F(HarnessE2ETest, SnapshotsSeeEveryChange) {
  const std::string key = std::string(kBorlandKey) + "\\Delphi\\4.0\\Palette";
  PutString(HKEY_CURRENT_USER, key, "Quorvane.Default", "x");
  WriteFile(Scratch("Help\\delphi4.cnt"), ":Base delphi4.hlp\r\n");
  const StateSnapshot before = SnapshotState();
  EXPECT_EQ(before, SnapshotState());

  // The bytes equal those PutString stored, "x" and a NUL; only the type differs.
  PutValue(HKEY_CURRENT_USER, key, "Quorvane.Default", REG_EXPAND_SZ, std::string("x\0", 2));
  EXPECT_NE(before, SnapshotState()) << "a type change";
  PutString(HKEY_CURRENT_USER, key, "Quorvane.Default", "x");
  EXPECT_EQ(before, SnapshotState());

  CreateKey(HKEY_CURRENT_USER, key + "\\Sub");
  EXPECT_NE(before, SnapshotState()) << "a new empty key";
  DeleteKeyTree(HKEY_CURRENT_USER, key + "\\Sub");
  EXPECT_EQ(before, SnapshotState());

  const uint64_t time = LastWriteTime(Scratch("Help\\delphi4.cnt"));
  WriteFile(Scratch("Help\\delphi4.cnt"), ":Base delphi4.hlp\r\n");
  // The time is set one second back, 10000000 units of 100 ns, because a quick rewrite could
  // otherwise get the same time as the first write and go unseen.
  SetLastWriteTime(Scratch("Help\\delphi4.cnt"), time - 10000000);
  EXPECT_NE(before, SnapshotState()) << "a rewrite with the same content";
  SetLastWriteTime(Scratch("Help\\delphi4.cnt"), time);
  EXPECT_EQ(before, SnapshotState());

  // The file is not restored: this is the last check, and the next test's reset clears the folder.
  DeleteFile(Scratch("Help\\delphi4.cnt"));
  EXPECT_FALSE(FileExists(Scratch("Help\\delphi4.cnt")));
  EXPECT_NE(before, SnapshotState());
}

TEST_F(HarnessE2ETest, UnixCommandsHaveFinishedWhenRunUnixReturns) {
  EXPECT_EQ(3, RunUnix("exit 3"));
  const std::string file = Scratch("unix side.txt");
  WriteFile(file, "x");
  const std::string unix_file = UnixPath(file);
  // The commands below need a real path, so the test stops here without one.
  ASSERT_NE("", unix_file);
  // The delay makes an early return show: the attribute would then be read before chmod has run.
  // The quotes are needed for the blank in the file name.
  ASSERT_EQ(0, RunUnix("sleep 0.3; chmod 0444 '" + unix_file + "'"));
  // Wine derives the read-only attribute from the Unix write permission, which mode 0444 takes
  // away.
  EXPECT_TRUE(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY);
  // With && the result is 0 only if chmod succeeded and the file is writable again.
  ASSERT_EQ(0, RunUnix("chmod 0644 '" + unix_file + "' && test -w '" + unix_file + "'"));
  EXPECT_FALSE(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY);
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
