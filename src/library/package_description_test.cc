#include "library/package_description.h"

#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "ide/run_state.h"
#include "library/package.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

constexpr RootKey kHkcu = RootKey::kCurrentUser;
const char kLocales[] = "Software\\Borland\\Locales";
const char kDelphiLocales[] = "Software\\Borland\\Delphi\\Locales";
const char kPackage[] = "C:\\Comp\\Lib\\qvn.bpl";

using Paths = std::vector<std::string>;

class PackageDescriptionTest : public ::testing::Test {
 protected:
  std::string Get() { return GetPackageDescription(test_.platform(), kPackage); }
  Paths Candidates() { return LanguageModulePaths(test_.platform(), kPackage); }

  TestPlatform test_;
  FakeModuleLoader& loader_ = test_.modules;
};

TEST_F(PackageDescriptionTest, WithoutALanguageModuleThePackageItselfIsRead) {
  loader_.AddPackage(kPackage, u"Quorvane Components");
  EXPECT_EQ("Quorvane Components", Get());
  EXPECT_EQ(Paths({"C:\\Comp\\Lib\\qvn.ENU", "C:\\Comp\\Lib\\qvn.EN", kPackage}), loader_.attempts);
  EXPECT_EQ(1, loader_.loads);
  EXPECT_EQ(0, loader_.live);
}

TEST_F(PackageDescriptionTest, TheFirstLanguageModuleThatLoadsIsReadInstead) {
  loader_.AddPackage(kPackage, u"Quorvane Components");
  loader_.AddPackage("C:\\Comp\\Lib\\qvn.EN", u"Quorvane (English)");
  EXPECT_EQ("Quorvane (English)", Get());
  EXPECT_EQ(Paths({"C:\\Comp\\Lib\\qvn.ENU", "C:\\Comp\\Lib\\qvn.EN"}), loader_.attempts);

  loader_.attempts.clear();
  loader_.AddPackage("C:\\Comp\\Lib\\qvn.ENU", u"Quorvane (US)");
  EXPECT_EQ("Quorvane (US)", Get());
  EXPECT_EQ(Paths({"C:\\Comp\\Lib\\qvn.ENU"}), loader_.attempts);
  EXPECT_EQ(0, loader_.live);
}

TEST_F(PackageDescriptionTest, ALanguageModuleWithoutTheResourceGivesAnEmptyText) {
  loader_.AddPackage(kPackage, u"Quorvane Components");
  loader_.AddModule("C:\\Comp\\Lib\\qvn.ENU", {{"OTHER", BytesOfUtf16(u"x")}});
  EXPECT_EQ("", Get());
  EXPECT_EQ(Paths({"C:\\Comp\\Lib\\qvn.ENU:DESCRIPTION"}), loader_.reads);
  EXPECT_EQ(0, loader_.live);
}

TEST_F(PackageDescriptionTest, ALanguageModuleThatDoesNotLoadIsPassedOver) {
  loader_.AddUnloadable("C:\\Comp\\Lib\\qvn.ENU");
  loader_.AddPackage(kPackage, u"Quorvane Components");
  EXPECT_EQ("Quorvane Components", Get());
  EXPECT_EQ(0, loader_.live);
}

TEST_F(PackageDescriptionTest, TheResourceIsUtf16UpToItsFirstNul) {
  struct Case {
    std::string bytes;
    const char* expected;
  } cases[] = {
      {BytesOfUtf16(std::u16string(u"Grid\0Junk", 9)), "Grid"},
      {BytesOfUtf16(u"No NUL"), "No NUL"},
      {BytesOfUtf16(u"Odd") + "X", "Odd"},  // a lone last byte is no character
      {BytesOfUtf16(std::u16string(u"\0Hidden", 7)), ""},
      {"", ""},
      {BytesOfUtf16(u"Caf\u00e9 \u4e2d"), "Caf\xe9 ?"},  // through the ANSI code page
  };
  for (const Case& c : cases) {
    loader_.AddModule(kPackage, {{"DESCRIPTION", c.bytes}});
    EXPECT_EQ(c.expected, Get());
  }
  loader_.AddModule(kPackage, {{"DESCRIPTIONS", BytesOfUtf16(u"x")}});
  EXPECT_EQ("", Get());
  EXPECT_EQ(0, loader_.live);
}

TEST_F(PackageDescriptionTest, APackageThatDoesNotLoadRaisesWithTheSystemsText) {
  struct Case {
    bool present;
    Win32Error error;
    const char* expected;
  } cases[] = {
      {false, kErrorFileNotFound, "Can't load package C:\\Comp\\Lib\\qvn.bpl.\r\nFile not found."},
      {true, kErrorBadExeFormat, "Can't load package C:\\Comp\\Lib\\qvn.bpl.\r\nBad EXE format."},
  };
  for (const Case& c : cases) {
    if (c.present) loader_.AddUnloadable(kPackage);
    try {
      Get();
      ADD_FAILURE() << c.expected;
    } catch (const EPackageError& e) {
      EXPECT_EQ("Can't load package C:\\Comp\\Lib\\qvn.bpl.", e.Message());
      EXPECT_EQ(c.error, e.Error());
      EXPECT_EQ(c.expected, e.Describe(test_.system));
    }
  }
  EXPECT_EQ(0, loader_.loads);
}

// A file cut short inside its description's data loaded, but the
// description cannot be had: the file counts as one that does not load.
TEST_F(PackageDescriptionTest, AResourceCutShortCountsAsAFileThatDoesNotLoad) {
  loader_.AddDamaged(kPackage);
  try {
    Get();
    ADD_FAILURE() << "no EPackageError";
  } catch (const EPackageError& e) {
    EXPECT_EQ("Can't load package C:\\Comp\\Lib\\qvn.bpl.\r\nBad EXE format.",
              e.Describe(test_.system));
  }
  EXPECT_EQ(Paths({"C:\\Comp\\Lib\\qvn.bpl:DESCRIPTION"}), loader_.reads);
  EXPECT_EQ(0, loader_.live);

  // A language module so damaged is passed over like one that does not load.
  loader_.AddPackage(kPackage, u"Quorvane Components");
  loader_.AddDamaged("C:\\Comp\\Lib\\qvn.ENU");
  loader_.AddPackage("C:\\Comp\\Lib\\qvn.EN", u"Quorvane (English)");
  loader_.reads.clear();
  EXPECT_EQ("Quorvane (English)", Get());
  EXPECT_EQ(Paths({"C:\\Comp\\Lib\\qvn.ENU:DESCRIPTION", "C:\\Comp\\Lib\\qvn.EN:DESCRIPTION"}),
            loader_.reads);
  EXPECT_EQ(0, loader_.live);
}

// The package step ends as for a missing package: the earlier registration
// is gone with its path entry, and nothing new is written.
TEST_F(PackageDescriptionTest, APackageCutShortEndsThePackageStepBeforeAnyWrite) {
  const char kKnown[] = "Software\\Borland\\Delphi\\5.0\\Known Packages";
  const char kLibrary[] = "Software\\Borland\\Delphi\\5.0\\Library";
  test_.registry.PutString(kHkcu, kKnown, "C:\\Old\\qvn.bpl", "Quorvane 1");
  test_.registry.PutString(kHkcu, kLibrary, "Search Path", "$(DELPHI)\\Lib;C:\\Old");
  loader_.AddDamaged(kPackage);
  test_.system.SetArguments({"D5", "C:\\Comp\\Lib"});
  SetRunState(test_.system, 1);
  EXPECT_THROW(RegisterPackage(test_.platform()), EPackageError);
  EXPECT_TRUE(test_.registry.Values(kHkcu, kKnown).empty());
  const MemoryRegistry::Value* search = test_.registry.Get(kHkcu, kLibrary, "Search Path");
  ASSERT_TRUE(search);
  EXPECT_EQ("$(DELPHI)\\Lib", std::string(search->data.c_str()));
  EXPECT_EQ(0, test_.registry.open_keys());
  EXPECT_EQ(0, loader_.live);
}

TEST_F(PackageDescriptionTest, TheLocaleOverrideIsTriedFirst) {
  // By the program's path, else the key's default value.
  test_.registry.PutString(kHkcu, kLocales, "", "FRA");
  EXPECT_EQ(Paths({"C:\\Comp\\Lib\\qvn.FRA", "C:\\Comp\\Lib\\qvn.ENU", "C:\\Comp\\Lib\\qvn.EN"}),
            Candidates());
  test_.registry.PutString(kHkcu, kLocales, "c:\\setup\\QVNSETUP.EXE", "DEU");
  EXPECT_EQ("DEU", LocaleOverride(test_.platform()));

  loader_.AddPackage(kPackage, u"Quorvane Components");
  loader_.AddPackage("C:\\Comp\\Lib\\qvn.DEU", u"Quorvane-Komponenten");
  loader_.AddPackage("C:\\Comp\\Lib\\qvn.ENU", u"Quorvane (US)");
  EXPECT_EQ("Quorvane-Komponenten", Get());
  EXPECT_EQ(Paths({"C:\\Comp\\Lib\\qvn.DEU"}), loader_.attempts);
  EXPECT_EQ(0, test_.registry.open_keys());
}

TEST_F(PackageDescriptionTest, WhereTheOverrideComesFrom) {
  // The Delphi key only when the shared one cannot be opened.
  test_.registry.PutString(kHkcu, kDelphiLocales, "", "ITA");
  EXPECT_EQ("ITA", LocaleOverride(test_.platform()));
  test_.registry.CreateKey(kHkcu, kLocales);
  EXPECT_EQ("", LocaleOverride(test_.platform()));
  // Read rights are enough.
  test_.registry.PutString(kHkcu, kLocales, "", "FRA");
  test_.registry.DenyFullAccess(kHkcu, kLocales);
  EXPECT_EQ("FRA", LocaleOverride(test_.platform()));
  // A value of another type is no override; the default value still counts.
  test_.registry.Put(kHkcu, kLocales, "C:\\Setup\\qvnSetup.exe", kRegDword, "\1\0\0\0");
  EXPECT_EQ("FRA", LocaleOverride(test_.platform()));
  test_.registry.Put(kHkcu, kLocales, "", kRegBinary, "DEU");
  EXPECT_EQ("", LocaleOverride(test_.platform()));
  EXPECT_EQ(0, test_.registry.open_keys());
}

// The code becomes part of a file name: one that is not letters alone, such
// as one that climbs out of the package's folder, is no override at all,
// and the key's default value is looked at as if the value were missing.
TEST_F(PackageDescriptionTest, AnOverrideThatIsNotLettersAloneIsNone) {
  const struct {
    const char* code;
    bool taken;
  } cases[] = {
      {"DEU", true},    {"ptb", true},     {"\\..\\..\\..\\Protected\\secret", false},
      {"de-DE", false}, {"DE U", false},   {"EN.", false},
      {"..", false},    {"E\xc4U", false},
  };
  test_.registry.PutString(kHkcu, kLocales, "", "FRA");
  for (const auto& c : cases) {
    test_.registry.PutString(kHkcu, kLocales, "C:\\Setup\\qvnSetup.exe", c.code);
    EXPECT_EQ(c.taken ? c.code : "FRA", LocaleOverride(test_.platform())) << c.code;
    test_.registry.PutString(kHkcu, kLocales, "", c.code);
    test_.registry.PutString(kHkcu, kLocales, "C:\\Setup\\qvnSetup.exe", "");
    EXPECT_EQ(c.taken ? c.code : "", LocaleOverride(test_.platform())) << c.code;
    test_.registry.PutString(kHkcu, kLocales, "", "FRA");
  }
  test_.registry.PutString(kHkcu, kLocales, "", "\\..\\..\\..\\Protected\\secret");
  loader_.AddPackage(kPackage, u"Quorvane Components");
  loader_.AddPackage("C:\\Protected\\secret", u"secret");
  EXPECT_EQ("Quorvane Components", Get());
  for (const std::string& attempt : loader_.attempts)
    EXPECT_EQ(0u, attempt.find("C:\\Comp\\Lib\\qvn.")) << attempt;
}

// The package's folder may be one that a standard user can change: there
// the package and its language modules are loaded with his rights, and
// without them not at all.
TEST_F(PackageDescriptionTest, APackageFolderAUserCanChangeIsReadWithHisRights) {
  // The administrators' folder, there (one that is not counts as the user's).
  test_.files.MakeDirectory("C:\\Comp\\Lib");
  loader_.AddPackage(kPackage, u"Quorvane Components");
  EXPECT_EQ("Quorvane Components", Get());
  EXPECT_EQ(std::vector<bool>(3, false), loader_.attempts_as_user);
  test_.MakeUserFolder("C:\\Comp\\Lib");
  loader_.attempts_as_user.clear();
  EXPECT_EQ("Quorvane Components", Get());
  EXPECT_EQ(std::vector<bool>(3, true), loader_.attempts_as_user);
  EXPECT_FALSE(test_.system.acting_as_user);
  test_.system.standard_user_error = 1314;
  loader_.attempts.clear();
  try {
    Get();
    ADD_FAILURE();
  } catch (const EPackageError& e) {
    EXPECT_EQ("Can't load package C:\\Comp\\Lib\\qvn.bpl.", e.Message());
    EXPECT_EQ(1314u, e.Error());
  }
  EXPECT_TRUE(loader_.attempts.empty());
}

TEST_F(PackageDescriptionTest, CandidateNames) {
  struct Case {
    const char* language;
    const char* override_code;
    const char* path;
    Paths expected;
  } cases[] = {
      {"ENU", "", "C:\\Lib\\qvn.bpl", {"C:\\Lib\\qvn.ENU", "C:\\Lib\\qvn.EN"}},
      // The same file is not tried twice.
      {"ENU", "ENU", "C:\\Lib\\qvn.bpl", {"C:\\Lib\\qvn.ENU", "C:\\Lib\\qvn.EN"}},
      {"EN", "", "C:\\Lib\\qvn.bpl", {"C:\\Lib\\qvn.EN"}},
      {"", "", "C:\\Lib\\qvn.bpl", {}},
      {"", "DEU", "C:\\Lib\\qvn.bpl", {"C:\\Lib\\qvn.DEU"}},
      // Only what follows the last "." of the file name is replaced.
      {"ENU",
       "",
       "C:\\My.Comp\\Lib\\qvn.v2.bpl",
       {"C:\\My.Comp\\Lib\\qvn.v2.ENU", "C:\\My.Comp\\Lib\\qvn.v2.EN"}},
      {"ENU", "", "C:\\My.Comp\\qvn", {}},
      // On code page 932 ソ (83 5C) in the extension holds no backslash.
      {"ENU", "", "C:\\Lib\\qvn.\x83\x5c", {"C:\\Lib\\qvn.ENU", "C:\\Lib\\qvn.EN"}},
  };
  test_.locale.double_byte = true;
  for (const Case& c : cases) {
    test_.locale.language = c.language;
    test_.registry.PutString(kHkcu, kLocales, "", c.override_code);
    EXPECT_EQ(c.expected, LanguageModulePaths(test_.platform(), c.path)) << c.path;
  }
}

}  // namespace
}  // namespace qvn
