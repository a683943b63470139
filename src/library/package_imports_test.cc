#include "library/package_imports.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ide/run_state.h"
#include "ide/targets.h"
#include "library/ide_checks.h"
#include "platform/paths.h"
#include "testing/pe_image.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

constexpr RootKey kHkcu = RootKey::kCurrentUser;
constexpr RootKey kHklm = RootKey::kLocalMachine;
const char kUserEnvironment[] = "Environment";
const char kMachineEnvironment[] =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
using Texts = std::vector<std::string>;

TEST(ReadImportNamesTest, EachModuleOnceInTheTablesOrder) {
  for (const bool pe32_plus : {false, true}) {
    const PeImage image = MakePeImage(
        {"rtl50.bpl", "KERNEL32.dll", "qvnr.bpl", "kernel32.DLL", "QVNR.BPL"}, pe32_plus);
    Texts names = {"left over"};
    EXPECT_TRUE(ReadImportNames(image.bytes, &names)) << pe32_plus;
    EXPECT_EQ(Texts({"rtl50.bpl", "KERNEL32.dll", "qvnr.bpl"}), names) << pe32_plus;
  }
  // No import directory: nothing to load.
  Texts names = {"left over"};
  EXPECT_TRUE(ReadImportNames(MakePeImage({}).bytes, &names));
  EXPECT_TRUE(names.empty());
}

TEST(ReadImportNamesTest, EveryReferenceMustLieInTheFile) {
  struct Case {
    const char* what;
    std::function<void(PeImage*)> damage;
    bool readable;
    Texts names;
  } cases[] = {
      {"not a module", [](PeImage* i) { i->bytes = "This is not a package.\r\n"; }, false, {}},
      {"no MZ", [](PeImage* i) { i->bytes[0] = 'X'; }, false, {}},
      {"PE header beyond the end",
       [](PeImage* i) { Put32(&i->bytes, 0x3C, 0xFFFFFFF0); },
       false,
       {}},
      {"no PE signature", [](PeImage* i) { i->bytes[0x81] = 'X'; }, false, {}},
      {"an optional header of another kind", [](PeImage* i) { i->bytes[0x98] = 0x07; }, false, {}},
      {"cut inside the section table", [](PeImage* i) { i->bytes.resize(0x190); }, false, {}},
      {"cut inside the import data",
       [](PeImage* i) { i->bytes.resize(i->descriptors_at + 30); },
       false,
       {}},
      {"a directory address in no section",
       [](PeImage* i) { Put32(&i->bytes, i->directory_at, 0x9000); },
       false,
       {}},
      {"a directory whose descriptors run past the section",
       [](PeImage* i) { Put32(&i->bytes, i->directory_at, i->imports_address + 0x1F0); },
       false,
       {}},
      {"a name address in no section",
       [](PeImage* i) { Put32(&i->bytes, i->descriptors_at + 12, 0x7000); },
       false,
       {}},
      {"a name without its NUL", [](PeImage* i) { i->bytes.resize(i->names_at + 4); }, false, {}},
      {"a directory of one entry only: none for imports",
       [](PeImage* i) { Put32(&i->bytes, i->directory_at - 12, 1); },
       true,
       {}},
      {"an entry without a name ends the table",
       [](PeImage* i) { Put32(&i->bytes, i->descriptors_at + 20 + 12, 0); },
       true,
       {"a.dll"}},
      {"an entry without its address table ends the table",
       [](PeImage* i) { Put32(&i->bytes, i->descriptors_at + 16, 0); },
       true,
       {}},
      // Borland's linker leaves the lookup table out.
      {"no lookup table",
       [](PeImage* i) { Put32(&i->bytes, i->descriptors_at, 0); },
       true,
       {"a.dll", "b.bpl"}},
  };
  for (const Case& c : cases) {
    PeImage image = MakePeImage({"a.dll", "b.bpl"});
    c.damage(&image);
    Texts names = {"left over"};
    EXPECT_EQ(c.readable, ReadImportNames(image.bytes, &names)) << c.what;
    EXPECT_EQ(c.names, names) << c.what;
  }
  // A table without end: bounded.
  Texts names;
  EXPECT_FALSE(ReadImportNames(MakePeImage(Texts(5000, "a.dll")).bytes, &names));
}

// The machine's PATH, the user's, their variables and the tool's own
// environment, as the registry and the process hold them.
struct Environment {
  const char* machine_path;  // nullptr: no value
  const char* user_path;
  std::vector<std::pair<const char*, const char*>> machine, user, process;
};

void Arrange(TestPlatform* test, const Environment& e) {
  test->registry.CreateKey(kHklm, kMachineEnvironment);
  test->registry.CreateKey(kHkcu, kUserEnvironment);
  if (e.machine_path) test->registry.PutString(kHklm, kMachineEnvironment, "Path", e.machine_path);
  if (e.user_path) test->registry.PutString(kHkcu, kUserEnvironment, "Path", e.user_path);
  for (const auto& v : e.machine)
    test->registry.PutString(kHklm, kMachineEnvironment, v.first, v.second);
  for (const auto& v : e.user) test->registry.PutString(kHkcu, kUserEnvironment, v.first, v.second);
  for (const auto& v : e.process) test->system.environment[v.first] = v.second;
}

TEST(IdePathTest, TheMachinesThenTheUsersExpandedNotTheToolsOwn) {
  struct Case {
    const char* what;
    Environment environment;
    const char* expected;
  } cases[] = {
      {"both, with the variables Windows sets",
       {"%SystemRoot%\\system32;%SystemRoot%",
        "%USERPROFILE%\\bin",
        {},
        {},
        {{"SystemRoot", "C:\\WINDOWS"}, {"USERPROFILE", "C:\\Users\\u"}}},
       "C:\\WINDOWS\\system32;C:\\WINDOWS;C:\\Users\\u\\bin"},
      {"the user's variable before the machine's, the machine's before the tool's",
       {"%A%;%B%",
        "%A%",
        {{"A", "M-A"}, {"B", "M-B"}},
        {{"A", "U-A"}},
        {{"A", "P-A"}, {"B", "P-B"}}},
       "U-A;M-B;U-A"},
      {"the tool's own PATH plays no part",
       {"C:\\Machine", nullptr, {}, {}, {{"PATH", "C:\\Tool"}, {"Path", "C:\\Tool"}}},
       "C:\\Machine"},
      {"the user's alone", {nullptr, "C:\\User", {}, {}, {}}, "C:\\User"},
      {"neither", {nullptr, nullptr, {}, {}, {}}, ""},
      {"names found nowhere, and percent signs that open none",
       {"%NOWHERE%\\x;50%;%%;%;a%b", nullptr, {}, {}, {}},
       "%NOWHERE%\\x;50%;%%;%;a%b"},
      {"a value is put in as it is, not expanded again",
       {"%A%", nullptr, {{"A", "%B%"}, {"B", "C:\\B"}}, {}, {}},
       "%B%"},
  };
  for (const Case& c : cases) {
    TestPlatform test;
    Arrange(&test, c.environment);
    EXPECT_EQ(c.expected, IdePath(test.platform())) << c.what;
    EXPECT_EQ(0, test.registry.open_keys()) << c.what;
  }
  // A Path of another type counts as none; keys that are missing as well.
  TestPlatform test;
  test.registry.Put(kHklm, kMachineEnvironment, "Path", kRegDword, std::string("\1\0\0\0", 4));
  EXPECT_EQ("", IdePath(test.platform()));
  EXPECT_EQ("C:\\W", ExpandVariables(test.platform(), "C:\\W"));
}

TEST(LoaderFoldersTest, BinSystemFoldersThenTheFullPathsOnThePath) {
  TestPlatform test;
  test.registry.PutString(kHklm, IdeRegistryKey(1), "RootDir", "C:\\D5\\");
  Arrange(
      &test,
      {"C:\\M1;relative\\dir;.;;\"C:\\Quoted\";\\\\server\\share;d:/tools", "E:\\U", {}, {}, {}});
  test.system.SetArguments({"D5", "C:\\Q\\Lib"});
  SetRunState(test.system, 1);
  EXPECT_EQ(Texts({"C:\\D5\\Bin", "C:\\WINDOWS\\system32", "C:\\WINDOWS\\System", "C:\\WINDOWS",
                   "C:\\M1", "\\\\server\\share", "d:/tools", "E:\\U"}),
            LoaderFolders(test.platform()));
  // Without a RootDir, no Bin folder.
  SetRunState(test.system, 2);
  EXPECT_EQ("C:\\WINDOWS\\system32", LoaderFolders(test.platform())[0]);
}

TEST(ReportMissingImportsTest, NamesEachImportTheLoaderFindsNowhere) {
  const char kPackage[] = "C:\\Q\\Lib\\qvn.bpl";
  TestPlatform test;
  test.registry.PutString(kHklm, IdeRegistryKey(1), "RootDir", "C:\\D5");
  Arrange(&test, {"%SystemRoot%\\Tools",
                  "%USERPROFILE%\\bin",
                  {},
                  {},
                  {{"SystemRoot", "C:\\WINDOWS"}, {"USERPROFILE", "C:\\Users\\u"}}});
  test.files.Create("C:\\WINDOWS\\system32\\kernel32.dll", "");
  test.files.Create("C:\\D5\\Bin\\vcl50.bpl", "");
  test.files.Create("C:\\WINDOWS\\System\\old16.dll", "");
  test.files.Create("C:\\WINDOWS\\winroot.dll", "");
  test.files.Create("C:\\WINDOWS\\Tools\\machine.dll", "");
  test.files.Create("C:\\Users\\u\\bin\\user.dll", "");
  // Beside the package is no place the loader looks; a folder of that name
  // is no module.
  test.files.Create("C:\\Q\\Lib\\qvnr.bpl", "");
  test.files.MakeDirectory("C:\\WINDOWS\\system32\\qvnr.bpl");
  test.files.Create(kPackage, MakePeImage({"kernel32.dll", "vcl50.bpl", "old16.dll", "winroot.dll",
                                           "machine.dll", "user.dll", "qvnr.bpl", "nowhere.dll"})
                                  .bytes);
  test.system.SetArguments({"D5", "C:\\Q\\Lib"});
  SetRunState(test.system, 1);
  ReportMissingImports(test.platform(), kPackage);
  EXPECT_EQ(Texts({"qvnSetup: C:\\Q\\Lib\\qvn.bpl imports qvnr.bpl, which Delphi 5 finds neither "
                   "in its Bin folder nor in the system folders, the Windows folder or a folder "
                   "on the PATH: Delphi 5 finds it only if another package has loaded it first.",
                   "qvnSetup: C:\\Q\\Lib\\qvn.bpl imports nowhere.dll, which Delphi 5 finds "
                   "neither in its Bin folder nor in the system folders, the Windows folder or a "
                   "folder on the PATH: Delphi 5 finds it only if another package has loaded it "
                   "first."}),
            test.system.debug_output);
  EXPECT_EQ(0, test.registry.open_keys());

  // What the IDE or the system holds needs no PATH: its keys are not read.
  test.system.debug_output.clear();
  test.files.Create(kPackage, MakePeImage({"kernel32.dll", "vcl50.bpl"}).bytes);
  const int opens = test.registry.opens();
  ReportMissingImports(test.platform(), kPackage);
  EXPECT_TRUE(test.system.debug_output.empty());
  EXPECT_EQ(opens + 1, test.registry.opens());  // the IDE's RootDir alone

  // A file that cannot be read, or whose imports cannot be, says nothing.
  ReportMissingImports(test.platform(), "C:\\Q\\Lib\\missing.bpl");
  test.files.Create(kPackage, "This is not a package.\r\n");
  ReportMissingImports(test.platform(), kPackage);
  EXPECT_TRUE(test.system.debug_output.empty());
}

// The package's bytes are read for the check with the rights its folder
// gives the run (FolderAccess): in a folder of the user's with his, where
// he could plant a link to a file he may not read; elsewhere with the
// run's own.
TEST(ReportMissingImportsTest, ThePackageIsReadWithTheRightsItsFolderGives) {
  const char kPackage[] = "C:\\Q\\Lib\\qvn.bpl";
  for (const bool users : {false, true}) {
    SCOPED_TRACE(users ? "a folder of the user's" : "an administrators' folder");
    TestPlatform test;
    test.registry.PutString(kHklm, IdeRegistryKey(1), "RootDir", "C:\\D5");
    if (users) test.MakeUserFolder("C:\\Q\\Lib");
    test.files.Create(kPackage, MakePeImage({"nowhere.dll"}).bytes);
    test.system.SetArguments({"D5", "C:\\Q\\Lib"});
    SetRunState(test.system, 1);
    ReportMissingImports(test.platform(), kPackage);
    int reads = 0;
    for (const auto& call : test.files.calls()) {
      if (call.what != "read" || call.path != kPackage) continue;
      ++reads;
      EXPECT_EQ(users, call.as_user);
    }
    EXPECT_EQ(1, reads);
    // The bytes were read: the import is named.
    ASSERT_EQ(1u, test.system.debug_output.size());
    EXPECT_NE(std::string::npos, test.system.debug_output[0].find("imports nowhere.dll"));
  }
}

// The PATH is the user's to choose. A look into a share signs in to it as
// the tool, a pipe's server can act as the tool: only folders on a drive
// of this machine are looked at, each through a probe that lends no
// identity, and the warning names the others as not looked at.
TEST(ReportMissingImportsTest, OnlyThePathsFoldersOnALocalDriveAreLookedAt) {
  const char kPackage[] = "C:\\Q\\Lib\\qvn.bpl";
  const char kWarning[] =
      "qvnSetup: C:\\Q\\Lib\\qvn.bpl imports aux.dll, which Delphi 5 finds neither in its "
      "Bin folder nor in the system folders, the Windows folder or a folder on the PATH: Delphi 5 "
      "finds it only if another package has loaded it first.";
  struct Case {
    const char* what;
    const char* path;       // the user's Path
    Texts probed;           // the folders looked into, in order
    const char* elsewhere;  // named as not looked at; nullptr: none
  } cases[] = {
      {"a local folder", "C:\\Tools", {"C:\\Tools"}, nullptr},
      {"a share", "\\\\host\\share", {}, "\\\\host\\share"},
      {"a pipe", "\\\\.\\pipe\\x", {}, "\\\\.\\pipe\\x"},
      {"a path in the \\\\?\\ form", "\\\\?\\C:\\x", {}, "\\\\?\\C:\\x"},
      {"a share written with slashes", "//host/share", {}, "//host/share"},
      {"a drive that maps a share", "R:\\Tools", {}, "R:\\Tools"},
      {"a drive that is not there", "Q:\\Tools", {}, "Q:\\Tools"},
      {"a drive of a kind unknown", "U:\\Tools", {}, "U:\\Tools"},
      {"a CD-ROM, a removable disk and a RAM disk",
       "E:\\x;A:\\y;M:\\z",
       {"E:\\x", "A:\\y", "M:\\z"},
       nullptr},
      {"all of them, in the PATH's order",
       "\\\\host\\share;C:\\Tools;\\\\.\\pipe\\x;R:\\Tools;d:/tools",
       {"C:\\Tools", "d:/tools"},
       "\\\\host\\share; \\\\.\\pipe\\x; R:\\Tools"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPlatform test;
    test.files.SetDriveType('R', VirtualFileSystem::DriveType::kRemote);
    test.files.SetDriveType('Q', VirtualFileSystem::DriveType::kNoRootDir);
    test.files.SetDriveType('U', VirtualFileSystem::DriveType::kUnknown);
    test.files.SetDriveType('E', VirtualFileSystem::DriveType::kCdRom);
    test.files.SetDriveType('A', VirtualFileSystem::DriveType::kRemovable);
    test.files.SetDriveType('M', VirtualFileSystem::DriveType::kRamDisk);
    test.registry.PutString(kHklm, IdeRegistryKey(1), "RootDir", "C:\\D5");
    Arrange(&test, {nullptr, c.path, {}, {}, {}});
    test.files.Create(kPackage, MakePeImage({"aux.dll"}).bytes);
    test.system.SetArguments({"D5", "C:\\Q\\Lib"});
    SetRunState(test.system, 1);
    ReportMissingImports(test.platform(), kPackage);
    // The IDE's and the system's folders are looked at as before, the
    // PATH's only by probes.
    Texts probed, asked;
    for (const auto& call : test.files.calls()) {
      const std::string folder = call.path.substr(0, call.path.size() - 8);  // "\\aux.dll"
      if (call.what == "probe") probed.push_back(folder);
      if (call.what == "attributes") asked.push_back(folder);
    }
    EXPECT_EQ(c.probed, probed);
    EXPECT_EQ(Texts({"C:\\D5\\Bin", "C:\\WINDOWS\\system32", "C:\\WINDOWS\\System", "C:\\WINDOWS"}),
              asked);
    const std::string warning =
        c.elsewhere ? std::string(kWarning) +
                          " The PATH entries that are not on a local drive were not looked at: " +
                          c.elsewhere + "."
                    : kWarning;
    EXPECT_EQ(Texts({warning}), test.system.debug_output);

    // Found in a local folder after them: no warning, and the rest not
    // looked at either.
    if (c.probed.empty()) continue;
    test.system.debug_output.clear();
    test.files.Create(JoinPath(test.locale, c.probed.back(), "aux.dll"), "");
    ReportMissingImports(test.platform(), kPackage);
    EXPECT_TRUE(test.system.debug_output.empty());
  }
}

}  // namespace
}  // namespace qvn
