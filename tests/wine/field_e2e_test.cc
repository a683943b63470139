// What installs meet in the field, with the real qvnSetup.exe under Wine: a
// package the user disabled in the IDE, an IDE that is running (a stand-in
// program in the IDE's Bin folder), and a package that imports a DLL that
// the IDE's loader does not find. Each run is compared with its twin on a
// machine without the condition: the tool's effects are the same, and only
// what it says differs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "toolkit/change_log.h"
#include "toolkit/environment.h"
#include "toolkit/processes.h"

namespace qvn {
namespace e2e {
namespace {

using toolkit::ScopedUserVariable;

using toolkit::ChildProcess;
using toolkit::ScopedEnvironment;

const char kD5Key[] = "Software\\Borland\\Delphi\\5.0";
const char kD6Key[] = "Software\\Borland\\Delphi\\6.0";
const char kC5Key[] = "Software\\Borland\\C++Builder\\5.0";
const uint64_t kFileTime = 130000000000000000ull;  // a FILETIME in 2012

class FieldE2ETest : public E2ETest {
 protected:
  static std::string Lib() { return Scratch("Comp\\Quorvane\\Lib"); }

  // An IDE as its user has it, with the product's package in Lib from the
  // test package fixture.
  static void InstallIde(const char* key, const std::string& root, const std::string& macro) {
    const std::string user = std::string(key);
    PutString(HKEY_LOCAL_MACHINE, user, "RootDir", root);
    PutString(HKEY_CURRENT_USER, user + "\\Known Packages", macro + "\\Bin\\dclstd.bpl",
              "Borland Standard Components");
    PutString(HKEY_CURRENT_USER, user + "\\Library", "Search Path", macro + "\\Lib");
    PutString(HKEY_CURRENT_USER, user + "\\Library", "Browsing Path", macro + "\\Source\\Vcl");
    PutString(HKEY_CURRENT_USER, user + "\\Palette", "Quorvane", "TQvnGrid");
  }

  // Copies a file built beside this program, with a fixed time, so that
  // twin machines hold the same bytes and times.
  static void Place(const std::string& from, const std::string& path) {
    WriteFile(path, ReadFile(TestExeDir() + "\\" + from));
    SetLastWriteTime(path, kFileTime);
  }
  static void PlacePackage(const char* fixture) {
    Place(std::string("packages\\") + fixture, Lib() + "\\qvn.bpl");
  }

  static ToolRun Run(const std::string& args) {
    const ToolRun run = RunTool(args);
    EXPECT_EQ(0u, run.exit_code) << args;  // 77: code of a package or DLL ran
    EXPECT_FALSE(run.opened_window) << args;
    return run;
  }
};

TEST_F(FieldE2ETest, ThePackagesDisabledEntriesGoOnInstallAndOnUninstall) {
  const std::string disabled = std::string(kD5Key) + "\\Disabled Packages";
  const std::vector<std::string> others = {"$(DELPHI)\\Bin\\dclado50.bpl", "C:\\Pkg\\Myqvn.bpl",
                                           Lib() + "\\qvn.bpl.old"};
  // The machine with or without the package's entries: one from an earlier
  // folder, one from the folder installed to, as the IDE writes them when
  // its user unticks the package.
  const auto arrange = [&](bool with_entries) {
    ResetState();
    InstallIde(kD5Key, Scratch("D5"), "$(DELPHI)");
    PlacePackage("described.bpl");
    for (const std::string& name : others)
      PutString(HKEY_CURRENT_USER, disabled, name, "Other product");
    if (!with_entries) return;
    PutString(HKEY_CURRENT_USER, disabled, Scratch("Old\\Lib\\QVN.BPL"), "Quorvane 1");
    PutString(HKEY_CURRENT_USER, disabled, Lib() + "\\qvn.bpl", "Quorvane Components");
  };
  for (const std::string& args : {"D5 \"" + Lib() + "\"", std::string("D5")}) {
    SCOPED_TRACE(args);
    arrange(false);
    EXPECT_EQ("", Run(args).debug_output);
    const StateSnapshot without_entries = SnapshotState();
    arrange(true);
    EXPECT_EQ("", Run(args).debug_output);
    // Every other value kept, and nothing else done differently.
    EXPECT_TRUE(SameState(without_entries, SnapshotState()));
    EXPECT_EQ(others.size(), ValueNames(HKEY_CURRENT_USER, disabled).size());
  }
  // A missing key is never made.
  ResetState();
  InstallIde(kD5Key, Scratch("D5"), "$(DELPHI)");
  PlacePackage("described.bpl");
  Run("D5 \"" + Lib() + "\"");
  Run("D5");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, disabled));
}

TEST_F(FieldE2ETest, ARunningIdeIsNamedAndTheRunGoesOnAsWithoutIt) {
  const std::string d5 = Scratch("D5 IDE"), d6 = Scratch("D6 IDE");
  const std::string d5_program = d5 + "\\Bin\\delphi32.exe",
                    d6_program = d6 + "\\Bin\\delphi32.exe";
  const std::string log = "C:\\qvnFieldLog\\run.log";
  DeleteTree("C:\\qvnFieldLog");
  MakeDirs("C:\\qvnFieldLog");
  const auto arrange = [&] {
    ResetState();
    InstallIde(kD5Key, d5, "$(DELPHI)");
    InstallIde(kD6Key, d6, "$(DELPHI)");
    InstallIde(kC5Key, Scratch("CB5"), "$(BCB)");
    PlacePackage("described.bpl");
    for (const std::string& program : {d5_program, d6_program}) Place("ide_stand_in.exe", program);
  };
  const auto line = [](const char* ide, const ChildProcess& process, const std::string& program,
                       const char* run) {
    return std::string(ide) + " is running (process " + std::to_string(process.id()) + ", " +
           program +
           "); it may write its own settings back when it closes, over what this run changed: "
           "close it and " +
           run + " again.";
  };
  const std::string install = "Automatic \"" + Lib() + "\"";
  for (const std::string& args : {install, std::string("Automatic")}) {
    SCOPED_TRACE(args);
    arrange();
    if (args == "Automatic") Run(install);
    EXPECT_EQ("", Run(args).debug_output);
    const StateSnapshot alone = SnapshotState();

    arrange();
    if (args == "Automatic") Run(install);
    ChildProcess ide(d5_program, "delphi32.exe");
    ide.Resume();
    ScopedEnvironment log_variable("QVNSETUP_LOG", log);
    DeleteFile(log);
    const ToolRun run = Run(args);
    const std::string expected =
        line("Delphi 5", ide, d5_program, args == install ? "install" : "uninstall");
    EXPECT_EQ("qvnSetup: " + expected, run.debug_output);
    EXPECT_TRUE(SameState(alone, SnapshotState()));
    const std::vector<toolkit::LogBlock> blocks = toolkit::ParseLog(ReadFile(log));
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(std::vector<std::string>({expected}), blocks[0].warnings);
    EXPECT_FALSE(blocks[0].changes.empty());
  }

  // A stand-in in another IDE's folder is that IDE's, not Delphi 5's.
  arrange();
  ChildProcess other(d6_program, "delphi32.exe");
  other.Resume();
  EXPECT_EQ("", Run("D5 \"" + Lib() + "\"").debug_output);
  EXPECT_EQ("qvnSetup: " + line("Delphi 6", other, d6_program, "install"),
            Run("D6 \"" + Lib() + "\"").debug_output);
  DeleteTree("C:\\qvnFieldLog");
}

TEST_F(FieldE2ETest, AnImportTheLoaderFindsNowhereIsNamed) {
  const std::string package = Lib() + "\\qvn.bpl";
  const std::string warning =
      "qvnSetup: " + package +
      " imports qvnaux.dll, which Delphi 5 finds neither in its Bin folder nor in the system "
      "folders, the Windows folder or a folder on the PATH: Delphi 5 finds it only if another "
      "package has loaded it first.";
  const auto arrange = [&](const char* fixture) {
    ResetState();
    InstallIde(kD5Key, Scratch("D5"), "$(DELPHI)");
    PlacePackage(fixture);
    // Beside the package, where the loader does not look.
    Place("packages\\qvnaux.dll", Lib() + "\\qvnaux.dll");
  };
  const std::string args = "D5 \"" + Lib() + "\"";
  // The same package without the import: the twin's effects.
  arrange("described.bpl");
  EXPECT_EQ("", Run(args).debug_output);
  StateSnapshot expected = SnapshotState();
  expected.scratch["Comp\\Quorvane\\Lib\\qvn.bpl"].bytes =
      ReadFile(TestExeDir() + "\\packages\\imports.bpl");

  arrange("imports.bpl");
  {
    // The tool's own PATH is not the one the IDE starts with.
    const std::optional<std::string> path = toolkit::GetEnvironment("PATH");
    ScopedEnvironment own_path("PATH", path.value_or("") + ";" + Lib());
    EXPECT_EQ(warning, Run(args).debug_output);
  }
  EXPECT_TRUE(SameState(expected, SnapshotState()));

  // On the user's PATH, through a variable of the user's: found.
  arrange("imports.bpl");
  ScopedUserVariable folder("QVN_TEST_AUX", REG_SZ, Lib());
  ScopedUserVariable path("Path", REG_EXPAND_SZ, "C:\\qvnNowhere;%QVN_TEST_AUX%");
  EXPECT_EQ("", Run(args).debug_output);
  EXPECT_TRUE(SameState(expected, SnapshotState()));
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
