#include "library/library_path.h"

#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "ide/run_state.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

constexpr RootKey kHkcu = RootKey::kCurrentUser;
const char kD5Library[] = "Software\\Borland\\Delphi\\5.0\\Library";

TEST(RemoveLibraryPathEntryTest, TakesOutTheLastEqualEntryWithItsSemicolon) {
  struct Case {
    const char16_t* list;
    const char16_t* dir;
    const char16_t* expected;
  } cases[] = {
      {u";C:\\Comp\\Lib", u"C:\\Comp\\Lib", u""},
      {u";C:\\Comp\\Lib", u"c:\\comp\\LIB", u""},
      // Whole entries only: another package's entry is not cut apart.
      {u";C:\\X2;C:\\X", u"C:\\X", u";C:\\X2"},
      {u";C:\\X;C:\\X2", u"C:\\X", u";C:\\X2"},
      {u";C:\\X2", u"C:\\X", u";C:\\X2"},
      {u";C:\\X\\Lib", u"C:\\X", u";C:\\X\\Lib"},
      // The last equal entry is the one this tool appended.
      {u"$(DELPHI)\\Lib;C:\\X;$(DELPHI)\\Bin;C:\\X", u"C:\\X",
       u"$(DELPHI)\\Lib;C:\\X;$(DELPHI)\\Bin"},
      // The first entry has no ";" in front: it is never ours.
      {u"C:\\X;C:\\X", u"C:\\X", u"C:\\X"},
      {u"C:\\X", u"C:\\X", u"C:\\X"},
      {u"C:\\X;C:\\Y", u"C:\\X", u"C:\\X;C:\\Y"},
      // An empty directory removes nothing, not even an empty entry.
      {u";;C:\\X", u"", u";;C:\\X"},
      {u"", u"", u""},
      {u"", u"C:\\X", u""},
      {u";C:\\Lib\\", u"C:\\Lib\\", u""},
      {u";C:\\Lib\\", u"C:\\Lib", u";C:\\Lib\\"},
      {u";$(DELPHI)\\Qvn\\Lib;C:\\Other", u"$(delphi)\\QVN\\Lib", u";C:\\Other"},
      {u";C:\\Lib;", u"C:\\Lib", u";"},
      {u";C:\\Pr\u00e9;C:\\X", u"C:\\PR\u00c9", u";C:\\X"},  // locale upper-casing
      // Other products' text is compared and kept as UTF-16.
      {u";C:\\\u041f\u0440\u043e\u0435\u043a\u0442;C:\\X", u"C:\\X",
       u";C:\\\u041f\u0440\u043e\u0435\u043a\u0442"},
      {u";C:\\X;C:\\\u6771\u4eac", u"C:\\X", u";C:\\\u6771\u4eac"},
      {u";C:\\X\u0456;C:\\X?", u"C:\\X", u";C:\\X\u0456;C:\\X?"},
  };
  TestLocale locale;
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, RemoveLibraryPathEntry(locale, c.list, c.dir))
        << "list " << locale.WideToAnsi(c.list) << " dir " << locale.WideToAnsi(c.dir);
}

TEST(SourceDirOfTest, ReplacesTheLastComponent) {
  struct Case {
    bool double_byte;  // code page 932 instead of a single-byte one
    const char* dir;
    const char* expected;
  } cases[] = {
      {false, "C:\\Comp\\Quorvane\\Lib", "C:\\Comp\\Quorvane\\Source"},
      {false, "C:\\Comp\\Lib\\", "C:\\Comp\\Lib\\Source"},
      {false, "\\Lib", "\\Source"},
      {false, "\\", "\\Source"},
      {false, "C:", ""},
      {false, "", ""},
      {false, "$(DELPHI)\\Qvn\\Lib", "$(DELPHI)\\Qvn\\Source"},
      {false, "$(DELPHI)", ""},
      {false, "\\\\server\\share", "\\\\server\\Source"},
      // C:\Q\ソフト: ソ is 83 5C, whose second byte is not a backslash.
      {true, "C:\\Q\\\x83\x5c\x83\x74\x83\x67", "C:\\Q\\Source"},
      {true, "C:\\\x95\x5c", "C:\\Source"},  // C:\表
      {true, "\x95\x5c", ""},
      {true, "C:\\Q\\\x83\x5c\\", "C:\\Q\\\x83\x5c\\Source"},
      // The same bytes on a single-byte code page: two characters.
      {false, "C:\\Q\\\x83\x5c\x83\x74", "C:\\Q\\\x83\\Source"},
  };
  for (const Case& c : cases) {
    TestPlatform test;
    test.locale.double_byte = c.double_byte;
    EXPECT_EQ(c.expected, SourceDirOf(test.platform(), c.dir)) << c.dir;
  }
}

class EditLibraryPathTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRunState(test_.system, 1); }

  const MemoryRegistry::Value* Get(const char* name) {
    return test_.registry.Get(kHkcu, kD5Library, name);
  }
  void Edit(const char* name, const std::string& dir, bool add) {
    EditLibraryPath(test_.platform(), name, dir, add);
  }

  TestPlatform test_;
};

TEST_F(EditLibraryPathTest, AppendsWithASemicolonAndWritesRegSz) {
  test_.registry.CreateKey(kHkcu, kD5Library);
  Edit("Search Path", "C:\\Comp\\Lib", true);
  EXPECT_EQ(std::string(";C:\\Comp\\Lib\0", 13), Get("Search Path")->data);
  Edit("Search Path", "C:\\Comp\\Lib", true);
  EXPECT_EQ(std::string(";C:\\Comp\\Lib;C:\\Comp\\Lib\0", 25), Get("Search Path")->data);

  test_.registry.Put(kHkcu, kD5Library, "Browsing Path", kRegExpandSz,
                     std::string("%X%\\Src\0", 8));
  Edit("Browsing Path", "C:\\Comp\\Source", true);
  EXPECT_EQ(kRegSz, Get("Browsing Path")->type);
  EXPECT_EQ(std::string("%X%\\Src;C:\\Comp\\Source\0", 23), Get("Browsing Path")->data);
  EXPECT_EQ(0, test_.registry.open_keys());
}

TEST_F(EditLibraryPathTest, RemovalWritesBackInEveryCase) {
  test_.registry.Put(kHkcu, kD5Library, "Browsing Path", kRegExpandSz, std::string("%X%\0", 4));
  // Unchanged, yet written back as REG_SZ with its text unexpanded.
  Edit("Browsing Path", "C:\\Other", false);
  EXPECT_EQ(kRegSz, Get("Browsing Path")->type);
  EXPECT_EQ(std::string("%X%\0", 4), Get("Browsing Path")->data);
  // A missing value is created, empty.
  Edit("Search Path", "C:\\Comp\\Lib", false);
  EXPECT_EQ(std::string("\0", 1), Get("Search Path")->data);
  // An empty directory: unchanged, still written.
  test_.registry.Put(kHkcu, kD5Library, "Search Path", kRegExpandSz, std::string(";C:\\X\0", 6));
  Edit("Search Path", "", false);
  EXPECT_EQ(kRegSz, Get("Search Path")->type);
  EXPECT_EQ(std::string(";C:\\X\0", 6), Get("Search Path")->data);
}

// Another product's entry that the ANSI code page cannot hold comes back
// with every character, through additions and removals alike; the package
// directory is widened from the ANSI code page and compared case-blind.
TEST_F(EditLibraryPathTest, OtherProductsTextKeepsEveryCharacter) {
  const std::u16string foreign = u"$(DELPHI)\\Lib;C:\\\u041f\u0440\u043e\u0435\u043a\u0442\\Lib";
  test_.registry.PutWideString(kHkcu, kD5Library, "Search Path", foreign);
  Edit("Search Path", "C:\\Comp\\Lib", true);
  Edit("Search Path", "C:\\Pr\xe9", true);
  EXPECT_EQ(foreign + u";C:\\Comp\\Lib;C:\\Pr\u00e9" + u'\0', Get("Search Path")->wide);
  EXPECT_EQ(kRegSz, Get("Search Path")->type);
  Edit("Search Path", "c:\\comp\\LIB", false);
  Edit("Search Path", "C:\\PR\xc9", false);
  EXPECT_EQ(foreign + u'\0', Get("Search Path")->wide);
}

TEST_F(EditLibraryPathTest, ALibraryKeyThatDoesNotOpenIsLeftAlone) {
  Edit("Search Path", "C:\\Comp\\Lib", true);
  EXPECT_FALSE(test_.registry.KeyExists(kHkcu, kD5Library));
  test_.registry.PutString(kHkcu, kD5Library, "Search Path", ";C:\\Comp\\Lib");
  test_.registry.DenyFullAccess(kHkcu, kD5Library);
  Edit("Search Path", "C:\\Comp\\Lib", false);
  EXPECT_EQ(std::string(";C:\\Comp\\Lib\0", 13), Get("Search Path")->data);
  EXPECT_EQ(0, test_.registry.open_keys());
}

TEST_F(EditLibraryPathTest, ReadAndWriteErrorsRaiseAndWriteNothing) {
  test_.registry.Put(kHkcu, kD5Library, "Search Path", kRegBinary, "xy");
  EXPECT_THROW(Edit("Search Path", "C:\\Comp\\Lib", true), ERegistryException);
  EXPECT_EQ(kRegBinary, Get("Search Path")->type);
  EXPECT_EQ("xy", Get("Search Path")->data);

  test_.registry.PutString(kHkcu, kD5Library, "Browsing Path", ";C:\\Src");
  test_.registry.FailWrites(kHkcu, kD5Library);
  try {
    Edit("Browsing Path", "C:\\Src", false);
    ADD_FAILURE();
  } catch (const ERegistryException& e) {
    EXPECT_EQ("Failed to set data for 'Browsing Path'", e.Message());
  }
  EXPECT_EQ(0, test_.registry.open_keys());
}

TEST_F(EditLibraryPathTest, EditsTheCurrentTargetsList) {
  const char kC4Library[] = "Software\\Borland\\C++Builder\\4.0\\Library";
  test_.registry.CreateKey(kHkcu, kD5Library);
  test_.registry.CreateKey(kHkcu, kC4Library);
  SetRunState(test_.system, 3);
  Edit("Search Path", "C:\\Lib", true);
  EXPECT_EQ(nullptr, Get("Search Path"));
  EXPECT_EQ(std::string(";C:\\Lib\0", 8),
            test_.registry.Get(kHkcu, kC4Library, "Search Path")->data);
}

}  // namespace
}  // namespace qvn
