// What an unelevated user can make of his own IDE settings before an
// elevated install and uninstall: a registry link in HKEY_CURRENT_USER (a
// key made with REG_OPTION_CREATE_LINK, which any user may make in his own
// hive) to a key of the machine's. Wine follows such a link from the user's
// hive into HKEY_LOCAL_MACHINE, as Windows before 10 is reported to: a run
// that followed it would write its package value into HKLM's Run key, a
// command run at every logon, and an uninstall would delete values there.
// The tool passes the key over as a missing one, says so on the debugger
// output and in the change log, of a real run and of a dry one, and treats
// the later IDEs as before.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "toolkit/change_log.h"
#include "toolkit/environment.h"

namespace qvn {
namespace e2e {
namespace {

using toolkit::MachineKeyName;
using toolkit::MakeRegistryLink;
using toolkit::NamedValues;
using toolkit::ScopedEnvironment;

const char kD5[] = "Software\\Borland\\Delphi\\5.0";
const char kC5[] = "Software\\Borland\\C++Builder\\5.0";
const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// A machine's key laid out as an IDE's settings, for a link higher up.
const char kDecoy[] = "Software\\qvnTest\\Decoy";
// Outside the scratch folder.
const char kLogDir[] = "C:\\qvnRegistryLinkLog";

std::string Under(const std::string& key, const std::string& sub) { return key + "\\" + sub; }

// The full name a registry link points at, read without following it; empty
// when the key is no link (or is not there).
std::wstring LinkTarget(HKEY root, const std::string& key) {
  toolkit::ScopedKey link;
  if (RegOpenKeyExA(root, key.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, link.out()) !=
      ERROR_SUCCESS)
    return std::wstring();
  wchar_t target[512] = {};
  DWORD type = REG_NONE, size = sizeof target - sizeof(wchar_t);
  if (RegQueryValueExW(link.get(), L"SymbolicLinkValue", nullptr, &type,
                       reinterpret_cast<BYTE*>(target), &size) != ERROR_SUCCESS ||
      type != REG_LINK)
    return std::wstring();
  return std::wstring(target, size / sizeof(wchar_t));
}

class RegistryLinkE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    run_before_test_ = Values(HKEY_LOCAL_MACHINE, kRun);
  }
  // The machine's Run key as it was before the test, also after a build
  // that wrote through the link.
  void TearDown() override {
    ResetState();  // the links go as themselves
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kDecoy);
    for (const auto& value : Values(HKEY_LOCAL_MACHINE, kRun))
      DeleteValue(HKEY_LOCAL_MACHINE, kRun, value.first);
    for (const auto& value : run_before_test_)
      PutValue(HKEY_LOCAL_MACHINE, kRun, value.first, value.second.type, value.second.data);
    DeleteTree(kLogDir);
  }

  std::string lib_ = Scratch("Lib");
  NamedValues run_before_test_;
};

TEST_F(RegistryLinkE2ETest, AUsersKeyThatIsALinkIsPassedOverAndNamed) {
  const std::string known = Under(kD5, "Known Packages");
  // An administrator's registration, whose name a removal would match.
  const std::string admins_package = "C:\\Admin\\Lib\\qvn.bpl";
  struct Case {
    const char* what;
    std::string link;    // below HKCU
    std::string target;  // below HKLM: it must stay as it is
    // The keys the warnings name, below HKCU, in their order: of an
    // install, of an uninstall.
    std::vector<std::string> install_named, uninstall_named;
  };
  const std::string disabled = Under(kD5, "Disabled Packages");
  const std::string palette = Under(kD5, "Palette");
  const std::vector<Case> cases = {
      {"Known Packages a link to the machine's Run key", known, kRun, {known}, {known}},
      {"the IDE's key a link to a machine's key",
       kD5,
       kDecoy,
       {known, disabled},
       {known, disabled, palette}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetState();
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kDecoy);
    WriteFile(lib_ + "\\qvn.bpl", ReadFile(TestExeDir() + "\\packages\\described.bpl"));
    // Delphi 5 and C++Builder 5, the user's settings of both there, with
    // a registration of another product each.
    for (const char* ide : {kD5, kC5}) {
      PutString(HKEY_CURRENT_USER, Under(ide, "Known Packages"), "C:\\Other\\other.bpl", "Other");
      PutString(HKEY_CURRENT_USER, Under(ide, "Library"), "Search Path", "$(DELPHI)\\Lib");
      PutString(HKEY_CURRENT_USER, Under(ide, "Disabled Packages"), "C:\\Old\\qvn.bpl", "Old");
    }
    // What the link points at: the machine's Run key with an
    // administrator's value of the package's name; or a key of the IDE's
    // layout, with the same.
    PutString(HKEY_LOCAL_MACHINE, kRun, "Admin Tool", "C:\\Admin\\tool.exe");
    PutString(HKEY_LOCAL_MACHINE, kRun, admins_package, "an administrator's");
    PutString(HKEY_LOCAL_MACHINE, Under(kDecoy, "Known Packages"), admins_package, "admin");
    PutString(HKEY_LOCAL_MACHINE, Under(kDecoy, "Disabled Packages"), admins_package, "admin");
    PutString(HKEY_LOCAL_MACHINE, Under(kDecoy, "Library"), "Search Path", "C:\\Admin\\Lib");
    PutString(HKEY_LOCAL_MACHINE, Under(kDecoy, "Palette"), "Quorvane", "admin");
    DeleteKeyTree(HKEY_CURRENT_USER, c.link);
    MakeRegistryLink(HKEY_CURRENT_USER, c.link, MachineKeyName(c.target));
    const RegistrySnapshot machine_before = SnapshotKey(HKEY_LOCAL_MACHINE, c.target);
    const NamedValues run_before = Values(HKEY_LOCAL_MACHINE, kRun);

    const auto expect_named = [&](const ToolRun& run, const std::string& log_name,
                                  const std::vector<std::string>& named) {
      std::string expected_debug;
      std::vector<std::string> expected_warnings;
      for (const std::string& key : named) {
        const std::string line =
            "HKCU\\" + key +
            " is a registry link, or is reached through one, or cannot be told from one: it is "
            "passed over as a key that is missing.";
        expected_warnings.push_back(line);
        expected_debug += "qvnSetup: " + line;
      }
      EXPECT_EQ(0u, run.exit_code);
      EXPECT_EQ(expected_debug, run.debug_output);
      const std::vector<toolkit::LogBlock> blocks =
          toolkit::ParseLog(ReadFile(Under(kLogDir, log_name)));
      ASSERT_EQ(1u, blocks.size());
      EXPECT_EQ(expected_warnings, blocks[0].warnings);
      EXPECT_EQ("", blocks[0].error);
      // No change of the log is one through the link.
      for (const toolkit::LoggedChange& change : blocks[0].changes)
        EXPECT_NE(0u, change.where.find("HKCU\\" + c.link)) << change.where;
    };
    const auto expect_machine_as_it_was = [&] {
      EXPECT_EQ(machine_before, SnapshotKey(HKEY_LOCAL_MACHINE, c.target));
      EXPECT_EQ(run_before, Values(HKEY_LOCAL_MACHINE, kRun));
      EXPECT_EQ(MachineKeyName(c.target), LinkTarget(HKEY_CURRENT_USER, c.link));
    };
    DeleteTree(kLogDir);
    MakeDirs(kLogDir);

    {
      ScopedEnvironment dry("QVNSETUP_DRY_RUN", std::string("1"));
      ScopedEnvironment log("QVNSETUP_LOG", Under(kLogDir, "dry.log"));
      expect_named(RunTool("Automatic " + lib_), "dry.log", c.install_named);
    }
    expect_machine_as_it_was();
    EXPECT_EQ(std::nullopt,
              ReadValue(HKEY_CURRENT_USER, Under(kC5, "Known Packages"), lib_ + "\\qvn.bpl"));

    {
      ScopedEnvironment log("QVNSETUP_LOG", Under(kLogDir, "install.log"));
      expect_named(RunTool("Automatic " + lib_), "install.log", c.install_named);
    }
    expect_machine_as_it_was();
    // C++Builder 5, after Delphi 5, is treated as ever.
    EXPECT_EQ(Sz("Quorvane Components"),
              ReadValue(HKEY_CURRENT_USER, Under(kC5, "Known Packages"), lib_ + "\\qvn.bpl")
                  .value_or(RegValue()));
    EXPECT_EQ(
        Sz("$(DELPHI)\\Lib;" + lib_),
        ReadValue(HKEY_CURRENT_USER, Under(kC5, "Library"), "Search Path").value_or(RegValue()));
    EXPECT_EQ(std::nullopt,
              ReadValue(HKEY_CURRENT_USER, Under(kC5, "Disabled Packages"), "C:\\Old\\qvn.bpl"));

    {
      ScopedEnvironment log("QVNSETUP_LOG", Under(kLogDir, "uninstall.log"));
      expect_named(RunTool("Automatic"), "uninstall.log", c.uninstall_named);
    }
    expect_machine_as_it_was();
    EXPECT_EQ(std::nullopt,
              ReadValue(HKEY_CURRENT_USER, Under(kC5, "Known Packages"), lib_ + "\\qvn.bpl"));
    EXPECT_EQ(
        Sz("$(DELPHI)\\Lib"),
        ReadValue(HKEY_CURRENT_USER, Under(kC5, "Library"), "Search Path").value_or(RegValue()));
  }
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
