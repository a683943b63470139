#include "library/package.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/exceptions.h"
#include "ide/run_state.h"
#include "ide/targets.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

constexpr RootKey kHkcu = RootKey::kCurrentUser;
constexpr RootKey kHklm = RootKey::kLocalMachine;
const char kD5[] = "Software\\Borland\\Delphi\\5.0";
const char kD5Known[] = "Software\\Borland\\Delphi\\5.0\\Known Packages";
const char kD5Library[] = "Software\\Borland\\Delphi\\5.0\\Library";
const char kD5Palette[] = "Software\\Borland\\Delphi\\5.0\\Palette";
const char kLib[] = "C:\\Comp\\Quorvane\\Lib";
const char kSource[] = "C:\\Comp\\Quorvane\\Source";

using Texts = std::vector<std::string>;

class RegisterPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_.PutString(kHkcu, kD5Known, "$(DELPHI)\\Bin\\dclstd50.bpl", "Borland Standard Components");
    reg_.PutString(kHkcu, kD5Library, "Search Path", "$(DELPHI)\\Lib;$(DELPHI)\\Bin");
    reg_.PutString(kHkcu, kD5Library, "Browsing Path", "$(DELPHI)\\Source\\Vcl");
    reg_.PutString(kHkcu, kD5Library, "Package DPL Output", "$(DELPHI)\\Projects\\Bpl");
    reg_.PutString(kHkcu, kD5Palette, "Quorvane", "TQvnGrid;TQvnEdit");
    reg_.PutString(kHkcu, kD5Palette, "Standard", "TButton");
    reg_.PutString(kHklm, kD5, "RootDir", "C:\\Program Files\\Borland\\Delphi5");
    test_.files.MakeDirectory(kSource);
    test_.modules.AddPackage(std::string(kLib) + "\\qvn.bpl", u"Quorvane Components");
  }

  void Run(uint8_t index, const std::string& package_dir) {
    test_.system.SetArguments({"X", package_dir});
    SetRunState(test_.system, index);
    RegisterPackage(platform_);
    EXPECT_EQ(0, reg_.open_keys());
    EXPECT_EQ(0, test_.modules.live);
  }
  void Install(const std::string& dir) { Run(1, dir); }
  void Uninstall() { Run(1, ""); }

  std::string Text(const char* key, const std::string& name) {
    const MemoryRegistry::Value* v = reg_.Get(kHkcu, key, name);
    if (!v) return "<missing>";
    EXPECT_EQ(kRegSz, v->type) << name;
    return v->data.c_str();
  }
  Texts Names(const char* key) {
    Texts names;
    for (const auto& v : reg_.Values(kHkcu, key)) names.push_back(v.name);
    return names;
  }

  // The write calls the step made, in order.
  const Texts& Writes() const { return reg_.write_calls(); }

  TestPlatform test_;
  MemoryRegistry& reg_ = test_.registry;
  Platform& platform_ = test_.platform();
};

TEST_F(RegisterPackageTest, InstallRegistersThePackageThenItsPaths) {
  Install(kLib);
  EXPECT_EQ(Texts({"set C:\\Comp\\Quorvane\\Lib\\qvn.bpl = Quorvane Components",
                   "set Search Path = $(DELPHI)\\Lib;$(DELPHI)\\Bin;C:\\Comp\\Quorvane\\Lib",
                   "set Browsing Path = $(DELPHI)\\Source\\Vcl;C:\\Comp\\Quorvane\\Source"}),
            Writes());
  EXPECT_EQ("Quorvane Components", Text(kD5Known, "C:\\Comp\\Quorvane\\Lib\\qvn.bpl"));
  EXPECT_EQ("Borland Standard Components", Text(kD5Known, "$(DELPHI)\\Bin\\dclstd50.bpl"));
  // The palette is an uninstall matter only.
  EXPECT_EQ(Texts({"Quorvane", "Standard"}), Names(kD5Palette));
  // "Known Packages" stays open while the library keys are edited.
  EXPECT_EQ(Texts({"Software\\Borland\\Delphi\\5.0\\Known Packages with 0 open",
                   "Software\\Borland\\Delphi\\5.0 with 1 open",
                   "Software\\Borland\\Delphi\\5.0\\Library with 1 open",
                   "Software\\Borland\\Delphi\\5.0\\Library with 1 open"}),
            reg_.key_opens());
}

// Its description and its imports are read in one decision on the
// package's folder.
TEST_F(RegisterPackageTest, ThePackagesFolderIsDecidedOnceForItsDescriptionAndItsImports) {
  const std::string package = std::string(kLib) + "\\qvn.bpl";
  test_.files.MakeDirectory(kLib);
  test_.files.Create(package, "MZ");
  Install(kLib);
  Texts decided, read;
  for (const VirtualFileSystem::Call& call : test_.files.calls()) {
    if (call.what == "decide") decided.push_back(call.path);
    if (call.what == "read") read.push_back(call.path);
  }
  EXPECT_EQ(Texts({kLib}), decided);
  EXPECT_EQ(Texts({package}), read);
  EXPECT_FALSE(test_.files.IsHeld(kLib));
}

TEST_F(RegisterPackageTest, ABrowsingPathEntryOnlyForASourceDirectoryOnDisk) {
  test_.modules.AddPackage("D:\\NoSource\\Lib\\qvn.bpl", u"Quorvane");
  Install("D:\\NoSource\\Lib");
  EXPECT_EQ(Texts({"set D:\\NoSource\\Lib\\qvn.bpl = Quorvane",
                   "set Search Path = $(DELPHI)\\Lib;$(DELPHI)\\Bin;D:\\NoSource\\Lib"}),
            Writes());
  test_.modules.AddPackage("D:\\FileSource\\Lib\\qvn.bpl", u"Quorvane");
  test_.files.Create("D:\\FileSource\\Source", "not a directory");
  reg_.ForgetCalls();
  Install("D:\\FileSource\\Lib");
  EXPECT_EQ("set Search Path = $(DELPHI)\\Lib;$(DELPHI)\\Bin;D:\\FileSource\\Lib", Writes().back());
  EXPECT_EQ("$(DELPHI)\\Source\\Vcl", Text(kD5Library, "Browsing Path"));
}

TEST_F(RegisterPackageTest, ReinstallTakesOutTheEarlierRegistrationFirst) {
  test_.modules.AddPackage("D:\\New\\Lib\\qvn.bpl", u"Quorvane 2");
  test_.files.MakeDirectory("D:\\New\\Source");
  Install(kLib);
  reg_.ForgetCalls();
  Install("D:\\New\\Lib");
  // The earlier registration's entries before its value, which records them.
  EXPECT_EQ(
      Texts({"set Search Path = $(DELPHI)\\Lib;$(DELPHI)\\Bin",
             "set Browsing Path = $(DELPHI)\\Source\\Vcl",
             "delete C:\\Comp\\Quorvane\\Lib\\qvn.bpl", "set D:\\New\\Lib\\qvn.bpl = Quorvane 2",
             "set Search Path = $(DELPHI)\\Lib;$(DELPHI)\\Bin;D:\\New\\Lib",
             "set Browsing Path = $(DELPHI)\\Source\\Vcl;D:\\New\\Source"}),
      Writes());
  EXPECT_EQ(Texts({"$(DELPHI)\\Bin\\dclstd50.bpl", "D:\\New\\Lib\\qvn.bpl"}), Names(kD5Known));
}

TEST_F(RegisterPackageTest, UninstallTakesOutEveryRegistrationAndThePalettePage) {
  reg_.PutString(kHkcu, kD5Known, "C:\\Old\\Lib\\QVN.BPL", "Quorvane 1");
  reg_.PutString(kHkcu, kD5Known, "C:\\Comp\\Quorvane\\Lib\\qvn.bpl", "Quorvane 2");
  reg_.PutString(kHkcu, kD5Library, "Search Path",
                 "$(DELPHI)\\Lib;C:\\Old\\Lib;C:\\Comp\\Quorvane\\Lib");
  reg_.PutString(kHkcu, kD5Library, "Browsing Path",
                 "$(DELPHI)\\Source\\Vcl;C:\\Old\\Source;C:\\Comp\\Quorvane\\Source");
  Uninstall();
  // In the order of the value list, each value after its entries; the
  // Browsing Path removal whether or not the Source directory exists.
  EXPECT_EQ(Texts({"set Search Path = $(DELPHI)\\Lib;C:\\Old\\Lib",
                   "set Browsing Path = $(DELPHI)\\Source\\Vcl;C:\\Old\\Source",
                   "delete C:\\Comp\\Quorvane\\Lib\\qvn.bpl", "set Search Path = $(DELPHI)\\Lib",
                   "set Browsing Path = $(DELPHI)\\Source\\Vcl", "delete C:\\Old\\Lib\\QVN.BPL",
                   "delete Quorvane"}),
            Writes());
  EXPECT_EQ(Texts({"$(DELPHI)\\Bin\\dclstd50.bpl"}), Names(kD5Known));
  EXPECT_EQ(Texts({"Standard"}), Names(kD5Palette));
  EXPECT_EQ("$(DELPHI)\\Projects\\Bpl", Text(kD5Library, "Package DPL Output"));
  EXPECT_TRUE(test_.modules.attempts.empty());
  // The palette key is opened only once "Known Packages" is closed.
  EXPECT_EQ("Software\\Borland\\Delphi\\5.0\\Palette with 0 open", reg_.key_opens().back());
}

TEST_F(RegisterPackageTest, ThePackagesDisabledEntriesGoOnInstallAndUninstall) {
  const char kD5Disabled[] = "Software\\Borland\\Delphi\\5.0\\Disabled Packages";
  const Texts others = {"$(DELPHI)\\Bin\\dclado50.bpl", "C:\\Pkg\\Myqvn.bpl", "C:\\D\\qvn.bpl.old",
                        "qvn.bpl"};
  const auto arrange = [&] {
    for (const std::string& name : others) reg_.PutString(kHkcu, kD5Disabled, name, "Other");
    // From an earlier folder, and from the folder installed to.
    reg_.PutString(kHkcu, kD5Disabled, "C:\\Old\\Lib\\QVN.BPL", "Quorvane 1");
    reg_.PutString(kHkcu, kD5Disabled, "C:\\Comp\\Quorvane\\Lib\\qvn.bpl", "Quorvane 2");
  };
  // A folder in the paths that no "Known Packages" value names stays there.
  reg_.PutString(kHkcu, kD5Library, "Search Path", "$(DELPHI)\\Lib;C:\\Old\\Lib");
  arrange();
  Install(kLib);
  // Gone before the new registration is written; no path list is touched
  // for them.
  EXPECT_EQ(Texts({"delete C:\\Comp\\Quorvane\\Lib\\qvn.bpl", "delete C:\\Old\\Lib\\QVN.BPL",
                   "set C:\\Comp\\Quorvane\\Lib\\qvn.bpl = Quorvane Components",
                   "set Search Path = $(DELPHI)\\Lib;C:\\Old\\Lib;C:\\Comp\\Quorvane\\Lib",
                   "set Browsing Path = $(DELPHI)\\Source\\Vcl;C:\\Comp\\Quorvane\\Source"}),
            Writes());
  Texts expected = others;
  std::sort(expected.begin(), expected.end());
  Texts names = Names(kD5Disabled);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(expected, names);

  arrange();
  reg_.ForgetCalls();
  Uninstall();
  names = Names(kD5Disabled);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(expected, names);
  EXPECT_EQ("$(DELPHI)\\Lib;C:\\Old\\Lib", Text(kD5Library, "Search Path"));

  // A key that may only be read is passed over.
  reg_.PutString(kHkcu, kD5Disabled, "C:\\Old\\Lib\\qvn.bpl", "Quorvane 1");
  reg_.DenyFullAccess(kHkcu, kD5Disabled);
  Uninstall();
  EXPECT_EQ("Quorvane 1", Text(kD5Disabled, "C:\\Old\\Lib\\qvn.bpl"));

  // Also where the IDE has no "Known Packages"; a missing key is never made.
  const char kD6Disabled[] = "Software\\Borland\\Delphi\\6.0\\Disabled Packages";
  reg_.PutString(kHkcu, kD6Disabled, "C:\\Old\\Lib\\qvn.bpl", "Quorvane 1");
  Run(2, "");
  EXPECT_TRUE(Names(kD6Disabled).empty());
  EXPECT_FALSE(reg_.KeyExists(kHkcu, "Software\\Borland\\Delphi\\4.0\\Disabled Packages"));
  Run(0, kLib);
  Run(0, "");
  EXPECT_FALSE(reg_.KeyExists(kHkcu, "Software\\Borland\\Delphi\\4.0\\Disabled Packages"));
}

TEST_F(RegisterPackageTest, OnlyNamesEndingInThePackageFileNameAreRegistrations) {
  const Texts others = {"$(DELPHI)\\Bin\\dclstd50.bpl", "qvn.bpl",
                        "C:\\Pkg\\Myqvn.bpl",           "C:\\D\\qvn.bpl.old",
                        "C:\\E\\qvn.bpl\\x.bpl",        "C:\\F/qvn.bpl"};
  for (const std::string& name : others) reg_.PutString(kHkcu, kD5Known, name, "Other");
  // Each directory is the name without its final "\qvn.bpl"; a doubled
  // backslash, as an install with a trailing backslash writes it, leaves one.
  for (const char* name : {"C:\\A\\qvn.bpl", "c:\\b\\QVN.Bpl", "C:\\C\\\\qvn.bpl", "\\qvn.bpl"})
    reg_.PutString(kHkcu, kD5Known, name, "Quorvane");
  reg_.PutString(kHkcu, kD5Library, "Search Path",
                 "$(DELPHI)\\Lib;C:\\A;C:\\B;C:\\C;C:\\C\\;C:\\Pkg\\M;C:\\D.old;C:\\D;C:\\F/");
  // The Source directory replaces the last component: C:\Source for C:\A.
  reg_.PutString(kHkcu, kD5Library, "Browsing Path",
                 ";C:\\Source;C:\\Source;C:\\C\\Source;C:\\C\\\\Source;\\Source");
  Uninstall();
  Texts names = Names(kD5Known), expected = others;
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, names);
  EXPECT_EQ("$(DELPHI)\\Lib;C:\\C;C:\\Pkg\\M;C:\\D.old;C:\\D;C:\\F/",
            Text(kD5Library, "Search Path"));
  // The bare "\qvn.bpl" has an empty directory, and so no Source directory.
  EXPECT_EQ(";C:\\C\\\\Source;\\Source", Text(kD5Library, "Browsing Path"));
}

TEST_F(RegisterPackageTest, AMissingKnownPackagesKeyLeavesAllButThePaletteAlone) {
  const char kD6Palette[] = "Software\\Borland\\Delphi\\6.0\\Palette";
  reg_.PutString(kHkcu, "Software\\Borland\\Delphi\\6.0\\Library", "Search Path", ";C:\\X");
  reg_.PutString(kHkcu, kD6Palette, "Quorvane", "TQvnGrid");
  Run(2, kLib);
  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(test_.modules.attempts.empty());
  Run(2, "");
  EXPECT_EQ(Texts({"delete Quorvane"}), Writes());
  EXPECT_FALSE(reg_.KeyExists(kHkcu, "Software\\Borland\\Delphi\\6.0\\Known Packages"));
}

TEST_F(RegisterPackageTest, AKnownPackagesKeyWithoutFullAccessCountsAsMissing) {
  reg_.PutString(kHkcu, kD5Known, "C:\\Old\\qvn.bpl", "Quorvane");
  reg_.DenyFullAccess(kHkcu, kD5Known);
  Install(kLib);
  EXPECT_TRUE(Writes().empty());
  Uninstall();
  EXPECT_EQ(Texts({"delete Quorvane"}), Writes());
  EXPECT_EQ("Quorvane", Text(kD5Known, "C:\\Old\\qvn.bpl"));
}

TEST_F(RegisterPackageTest, APackageThatDoesNotLoadEndsTheStepAfterTheRemovals) {
  reg_.PutString(kHkcu, kD5Known, "C:\\Old\\qvn.bpl", "Quorvane 1");
  reg_.PutString(kHkcu, kD5Library, "Search Path", "$(DELPHI)\\Lib;C:\\Old");
  test_.system.SetArguments({"D5", "C:\\Missing\\Lib"});
  SetRunState(test_.system, 1);
  try {
    RegisterPackage(platform_);
    ADD_FAILURE();
  } catch (const EPackageError& e) {
    EXPECT_EQ("Can't load package C:\\Missing\\Lib\\qvn.bpl.\r\nFile not found.",
              e.Describe(test_.system));
  }
  EXPECT_EQ(Texts({"set Search Path = $(DELPHI)\\Lib", "set Browsing Path = $(DELPHI)\\Source\\Vcl",
                   "delete C:\\Old\\qvn.bpl"}),
            Writes());
  EXPECT_EQ(0, reg_.open_keys());
  EXPECT_EQ(0, test_.modules.live);
}

TEST_F(RegisterPackageTest, RegistryErrorsEndTheStepWithEveryKeyClosed) {
  // An error in the library paths comes before the earlier value is
  // deleted: the value stays, and with it the record of what is left.
  struct Case {
    const char* what;
    bool uninstall;
    std::function<void(MemoryRegistry&)> arrange;
    bool earlier_value_stays;
  } cases[] = {
      {"Search Path of another type", true,
       [](MemoryRegistry& r) { r.Put(kHkcu, kD5Library, "Search Path", kRegDword, "\1\0\0\0"); },
       true},
      {"Browsing Path unreadable", false, [](MemoryRegistry& r) { r.FailReads(kHkcu, kD5Library); },
       true},
      {"Library not writable", false, [](MemoryRegistry& r) { r.FailWrites(kHkcu, kD5Library); },
       true},
      {"Known Packages not writable", false,
       [](MemoryRegistry& r) { r.FailWrites(kHkcu, kD5Known); }, true},
      {"RootDir of another type", false,
       [](MemoryRegistry& r) { r.Put(kHklm, kD5, "RootDir", kRegBinary, "C:\\D5"); }, false},
  };
  for (const Case& c : cases) {
    TestPlatform test;
    test.registry.PutString(kHkcu, kD5Known, "C:\\Old\\qvn.bpl", "Quorvane 1");
    test.registry.PutString(kHkcu, kD5Palette, "Quorvane", "TQvnGrid");
    test.registry.PutString(kHkcu, kD5Library, "Browsing Path", ";C:\\Src");
    test.modules.AddPackage(std::string(kLib) + "\\qvn.bpl", u"Quorvane Components");
    c.arrange(test.registry);
    test.system.SetArguments({"D5", c.uninstall ? "" : kLib});
    SetRunState(test.system, 1);
    EXPECT_THROW(RegisterPackage(test.platform()), ERegistryException) << c.what;
    EXPECT_EQ(0, test.registry.open_keys()) << c.what;
    // No palette step after an error.
    EXPECT_NE(nullptr, test.registry.Get(kHkcu, kD5Palette, "Quorvane")) << c.what;
    EXPECT_EQ(nullptr, test.registry.Get(kHkcu, kD5Known, std::string(kLib) + "\\qvn.bpl"))
        << c.what;
    EXPECT_EQ(c.earlier_value_stays,
              test.registry.Get(kHkcu, kD5Known, "C:\\Old\\qvn.bpl") != nullptr)
        << c.what;
  }
}

TEST_F(RegisterPackageTest, AValueThatCannotBeDeletedStillLosesItsPathEntries) {
  // Deletions fail on "Known Packages" while the library keys stay writable.
  reg_.PutString(kHkcu, kD5Known, "C:\\Old\\qvn.bpl", "Quorvane 1");
  reg_.PutString(kHkcu, kD5Library, "Search Path", "$(DELPHI)\\Lib;C:\\Old");
  reg_.FailWrites(kHkcu, kD5Known);
  Uninstall();
  EXPECT_EQ("Quorvane 1", Text(kD5Known, "C:\\Old\\qvn.bpl"));
  EXPECT_EQ("$(DELPHI)\\Lib", Text(kD5Library, "Search Path"));
}

TEST_F(RegisterPackageTest, UnderTheIdesRootTheRegistrationUsesItsMacro) {
  struct Case {
    uint8_t index;
    const char* root;
    const char* macro;
  } cases[] = {
      {1, "C:\\D5", "$(DELPHI)"}, {1, "C:\\D5\\", "$(DELPHI)"}, {4, "c:\\cbuilder5", "$(BCB)"}};
  for (const Case& c : cases) {
    TestPlatform test;
    const std::string key = c.index == 1 ? kD5 : "Software\\Borland\\C++Builder\\5.0";
    const std::string known = key + "\\Known Packages", library = key + "\\Library";
    const std::string lib = std::string(c.index == 1 ? "C:\\D5" : "C:\\CBuilder5") + "\\Qvn\\Lib";
    test.registry.PutString(kHklm, key, "RootDir", c.root);
    test.registry.CreateKey(kHkcu, known);
    test.registry.PutString(kHkcu, library, "Search Path", std::string(c.macro) + "\\Lib");
    test.registry.PutString(kHkcu, library, "Browsing Path", "");
    // Read and looked for on the disk as given.
    test.modules.AddPackage(lib + "\\qvn.bpl", u"Quorvane Components");
    test.files.MakeDirectory(lib.substr(0, lib.size() - 3) + "Source");
    test.system.SetArguments({"X", lib});
    SetRunState(test.system, c.index);
    RegisterPackage(test.platform());
    const std::string m = c.macro;
    const MemoryRegistry::Value* value = test.registry.Get(kHkcu, known, m + "\\Qvn\\Lib\\qvn.bpl");
    ASSERT_NE(nullptr, value) << m;
    EXPECT_EQ(std::string("Quorvane Components\0", 20), value->data);
    EXPECT_EQ(m + "\\Lib;" + m + "\\Qvn\\Lib",
              test.registry.Get(kHkcu, library, "Search Path")->data.c_str());
    EXPECT_EQ(";" + m + "\\Qvn\\Source",
              test.registry.Get(kHkcu, library, "Browsing Path")->data.c_str());
    // A later uninstall takes the same texts out.
    test.system.SetArguments({"X"});
    SetRunState(test.system, c.index);
    RegisterPackage(test.platform());
    EXPECT_TRUE(test.registry.Values(kHkcu, known).empty());
    EXPECT_EQ(m + "\\Lib", test.registry.Get(kHkcu, library, "Search Path")->data.c_str());
    EXPECT_EQ("", std::string(test.registry.Get(kHkcu, library, "Browsing Path")->data.c_str()));
  }
}

TEST_F(RegisterPackageTest, ASourceDirectoryOnlyWhereTheRegisteredTextHasOne) {
  // The package directory is the root itself: it keeps its text, and its
  // Source directory C:\Source is registered as for any other folder.
  reg_.PutString(kHklm, kD5, "RootDir", "C:\\D5");
  test_.files.MakeDirectory("C:\\Source");
  test_.modules.AddPackage("C:\\D5\\qvn.bpl", u"Quorvane");
  Install("C:\\D5");
  EXPECT_EQ("Quorvane", Text(kD5Known, "C:\\D5\\qvn.bpl"));
  EXPECT_EQ("$(DELPHI)\\Source\\Vcl;C:\\Source", Text(kD5Library, "Browsing Path"));
  // A bare drive has none either.
  test_.modules.AddPackage("E:\\qvn.bpl", u"Quorvane");
  Install("E:");
  EXPECT_EQ("Quorvane", Text(kD5Known, "E:\\qvn.bpl"));
  EXPECT_EQ("$(DELPHI)\\Lib;$(DELPHI)\\Bin;E:", Text(kD5Library, "Search Path"));
  EXPECT_EQ("$(DELPHI)\\Source\\Vcl", Text(kD5Library, "Browsing Path"));
  Uninstall();
  EXPECT_EQ("$(DELPHI)\\Lib;$(DELPHI)\\Bin", Text(kD5Library, "Search Path"));
  EXPECT_EQ("$(DELPHI)\\Source\\Vcl", Text(kD5Library, "Browsing Path"));
}

TEST_F(RegisterPackageTest, ATrailingBackslashIsKeptInEveryText) {
  test_.modules.AddPackage("C:\\Comp\\Lib\\\\qvn.bpl", u"Quorvane");
  test_.files.MakeDirectory("C:\\Comp\\Lib\\Source");
  Install("C:\\Comp\\Lib\\");
  EXPECT_EQ("Quorvane", Text(kD5Known, "C:\\Comp\\Lib\\\\qvn.bpl"));
  EXPECT_EQ("$(DELPHI)\\Lib;$(DELPHI)\\Bin;C:\\Comp\\Lib\\", Text(kD5Library, "Search Path"));
  EXPECT_EQ("$(DELPHI)\\Source\\Vcl;C:\\Comp\\Lib\\Source", Text(kD5Library, "Browsing Path"));
  Uninstall();
  EXPECT_EQ(Texts({"$(DELPHI)\\Bin\\dclstd50.bpl"}), Names(kD5Known));
  EXPECT_EQ("$(DELPHI)\\Lib;$(DELPHI)\\Bin", Text(kD5Library, "Search Path"));
  EXPECT_EQ("$(DELPHI)\\Source\\Vcl", Text(kD5Library, "Browsing Path"));
}

// Code page 932, where ソ (83 5C) and 表 (95 5C) end in the byte of a
// backslash: paths are taken apart by characters.
TEST_F(RegisterPackageTest, DoubleByteCharactersEndingInABackslashByteAreNoBackslashes) {
  test_.locale.double_byte = true;
  const std::string so = "C:\\Q\\\x83\x5c\x83\x74\x83\x67";  // C:\Q\ソフト
  const std::string other = "C:\\Pkg\\\x95\x5cqvn.bpl";      // C:\Pkg\表qvn.bpl
  reg_.PutString(kHkcu, kD5Known, other, "Another product");
  reg_.PutString(kHkcu, kD5Known, "C:\\\x95\x5c\\qvn.bpl", "Quorvane");  // C:\表\qvn.bpl
  reg_.PutString(kHkcu, kD5Library, "Search Path", "$(DELPHI)\\Lib;C:\\\x95\x5c");
  reg_.PutString(kHkcu, kD5Library, "Browsing Path", ";C:\\Source");
  test_.files.MakeDirectory("C:\\Q\\Source");
  test_.files.MakeDirectory("C:\\Q\\\x83\x5cSource");  // C:\Q\ソSource, which is no Source folder
  test_.modules.AddPackage(so + "\\qvn.bpl", u"Quorvane Components");
  Install(so);
  // The earlier registration in C:\表 is gone with its entries, the other
  // product's package stays, and the Source folder is the one beside ソフト.
  EXPECT_EQ(Texts({"$(DELPHI)\\Bin\\dclstd50.bpl", other, so + "\\qvn.bpl"}), Names(kD5Known));
  EXPECT_EQ("$(DELPHI)\\Lib;" + so, Text(kD5Library, "Search Path"));
  EXPECT_EQ(";C:\\Q\\Source", Text(kD5Library, "Browsing Path"));
  Uninstall();
  EXPECT_EQ(Texts({"$(DELPHI)\\Bin\\dclstd50.bpl", other}), Names(kD5Known));
  EXPECT_EQ("$(DELPHI)\\Lib", Text(kD5Library, "Search Path"));
  EXPECT_EQ("", Text(kD5Library, "Browsing Path"));
}

TEST(PackageDirForIdeTest, ADoubleByteRootDirEndsInACharacterNotInABackslash) {
  const std::string hyo = "C:\\\x95\x5c";  // C:\表, whose last byte is 0x5C
  struct Case {
    std::string root, package_dir, expected;
  } cases[] = {
      {hyo, hyo + "X\\Lib", hyo + "X\\Lib"},  // C:\表X\Lib lies outside the IDE
      {hyo, hyo + "\\Lib", "$(DELPHI)\\Lib"},
      {hyo + "\\", hyo + "\\Lib", "$(DELPHI)\\Lib"},
      {hyo, hyo, hyo},
  };
  for (const Case& c : cases) {
    TestPlatform test;
    test.locale.double_byte = true;
    test.registry.PutString(kHklm, IdeRegistryKey(1), "RootDir", c.root);
    test.system.SetArguments({"X", c.package_dir});
    SetRunState(test.system, 1);
    EXPECT_EQ(c.expected, PackageDirForIde(test.platform())) << c.root << " " << c.package_dir;
  }
}

TEST(PackageDirForIdeTest, ALeadingRootDirBecomesTheIdesMacro) {
  struct Case {
    uint8_t index;
    const char* root;  // nullptr: no machine-wide key
    const char* package_dir;
    const char* expected;
  } cases[] = {
      {1, "C:\\D5", "C:\\D5\\Qvn\\Lib", "$(DELPHI)\\Qvn\\Lib"},
      {1, "C:\\D5", "c:\\d5\\Lib", "$(DELPHI)\\Lib"},
      // The text matches, but the match ends inside a folder name, or the
      // package folder is the IDE's folder itself: the text stays.
      {1, "C:\\D5", "C:\\D5X\\Lib", "C:\\D5X\\Lib"},
      {1, "C:\\D5", "C:\\D5", "C:\\D5"},
      {1, "C:\\D5", "C:\\D5\\", "$(DELPHI)\\"},
      // A RootDir with a trailing backslash stands for the same folder.
      {1, "C:\\D5\\", "C:\\D5\\Lib", "$(DELPHI)\\Lib"},
      {1, "C:\\", "C:\\Lib", "$(DELPHI)\\Lib"},
      {0, "C:\\D4", "C:\\D4\\Lib", "$(DELPHI)\\Lib"},
      {2, "C:\\D6", "C:\\D6\\Lib", "$(DELPHI)\\Lib"},
      {3, "C:\\CB4", "C:\\CB4\\Lib", "$(BCB)\\Lib"},
      {4, "C:\\CB5", "C:\\CB5\\Lib", "$(BCB)\\Lib"},
      {1, "C:\\D5", "D:\\C:\\D5\\Lib", "D:\\C:\\D5\\Lib"},
      {1, "C:\\D5", "C:\\D", "C:\\D"},
      {1, "", "C:\\D5\\Lib", "C:\\D5\\Lib"},
      {1, nullptr, "C:\\D5\\Lib", "C:\\D5\\Lib"},
  };
  for (const Case& c : cases) {
    TestPlatform test;
    if (c.root) test.registry.PutString(kHklm, IdeRegistryKey(c.index), "RootDir", c.root);
    // Per-user settings play no part.
    test.registry.PutString(kHkcu, IdeRegistryKey(c.index), "RootDir", "C:\\");
    test.system.SetArguments({"X", c.package_dir});
    SetRunState(test.system, c.index);
    EXPECT_EQ(c.expected, PackageDirForIde(test.platform())) << c.package_dir;
    EXPECT_EQ(0, test.registry.open_keys());
  }
  // A missing RootDir value, and read rights only.
  TestPlatform test;
  test.registry.CreateKey(kHklm, IdeRegistryKey(1));
  test.registry.DenyFullAccess(kHklm, IdeRegistryKey(1));
  test.system.SetArguments({"D5", "C:\\D5\\Lib"});
  SetRunState(test.system, 1);
  EXPECT_EQ("C:\\D5\\Lib", PackageDirForIde(test.platform()));
  test.registry.PutString(kHklm, IdeRegistryKey(1), "RootDir", "C:\\D5");
  EXPECT_EQ("$(DELPHI)\\Lib", PackageDirForIde(test.platform()));
}

}  // namespace
}  // namespace qvn
