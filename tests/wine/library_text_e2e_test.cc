// Other products' library path entries in text that the ANSI code page
// cannot hold (Cyrillic, Greek, Chinese, Korean), through an install and an
// uninstall of the real qvnSetup.exe under Wine: every such entry comes back
// exactly as it was, read through the W calls as UTF-16. It runs on code page
// 1252 and once more on 932 (library_text_e2e_wine_cp932), which holds the
// Japanese and Cyrillic letters but not the Korean ones.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace qvn {
namespace e2e {
namespace {

using toolkit::PutWideString;
using toolkit::ReadWideValue;
using toolkit::WideSz;

const std::string kD5 = std::string(kBorlandKey) + "\\Delphi\\5.0";
const std::string kKnown = kD5 + "\\Known Packages";
const std::string kLibrary = kD5 + "\\Library";

// Another product's entries, ahead of and behind the tool's own.
const wchar_t kForeignSearch[] =
    L"$(DELPHI)\\Lib;C:\\\x041f\x0440\x043e\x0435\x043a\x0442\\Lib;"  // C:\Проект\Lib
    L"C:\\\x6771\x4eac\\\x90e8\x54c1";                                // C:\東京\部品
const wchar_t kForeignSearchAfter[] = L"C:\\\xd55c\xad6d\\Lib";       // C:\한국\Lib
const wchar_t kForeignBrowsing[] =
    L"$(DELPHI)\\Source\\Vcl;D:\\\x0395\x03bb\x03bb\x03b7\x03bd\x03b9\x03ba\x03ac";  // D:\Ελληνικά

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

class LibraryTextE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    lib_ = Scratch("Quorvane\\Lib");
    source_ = Scratch("Quorvane\\Source");
    old_lib_ = Scratch("Old\\Lib");
    WriteFile(lib_ + "\\qvn.bpl", ReadFile(TestExeDir() + "\\packages\\described.bpl"));
    MakeDirs(source_);
    PutString(HKEY_LOCAL_MACHINE, kD5, "RootDir", Scratch("D5"));
    PutString(HKEY_CURRENT_USER, kKnown, "$(DELPHI)\\Bin\\dclstd.bpl", "Standard Components");
  }

  std::string lib_, source_, old_lib_;
};

TEST_F(LibraryTextE2ETest, ForeignEntriesSurviveAnInstallAndAnUninstallAsUtf16) {
  // An earlier install stands between the foreign entries.
  PutString(HKEY_CURRENT_USER, kKnown, old_lib_ + "\\qvn.bpl", "Quorvane 1");
  const std::wstring search = kForeignSearch;
  const std::wstring browsing = kForeignBrowsing;
  PutWideString(HKEY_CURRENT_USER, kLibrary, "Search Path",
                search + L";" + Widen(old_lib_) + L";" + kForeignSearchAfter);
  PutWideString(HKEY_CURRENT_USER, kLibrary, "Browsing Path",
                browsing + L";" + Widen(Scratch("Old\\Source")));

  const ToolRun install = RunTool("D5 " + lib_);
  EXPECT_EQ("", install.debug_output);
  EXPECT_EQ(WideSz(search + L";" + kForeignSearchAfter + L";" + Widen(lib_)),
            ReadWideValue(HKEY_CURRENT_USER, kLibrary, "Search Path"));
  EXPECT_EQ(WideSz(browsing + L";" + Widen(source_)),
            ReadWideValue(HKEY_CURRENT_USER, kLibrary, "Browsing Path"));
  EXPECT_EQ(toolkit::NamedValues({{"$(DELPHI)\\Bin\\dclstd.bpl", Sz("Standard Components")},
                                  {lib_ + "\\qvn.bpl", Sz("Quorvane Components")}}),
            Values(HKEY_CURRENT_USER, kKnown));

  const ToolRun uninstall = RunTool("D5");
  EXPECT_EQ("", uninstall.debug_output);
  EXPECT_EQ(WideSz(search + L";" + kForeignSearchAfter),
            ReadWideValue(HKEY_CURRENT_USER, kLibrary, "Search Path"));
  EXPECT_EQ(WideSz(browsing), ReadWideValue(HKEY_CURRENT_USER, kLibrary, "Browsing Path"));
  EXPECT_EQ(toolkit::NamedValues({{"$(DELPHI)\\Bin\\dclstd.bpl", Sz("Standard Components")}}),
            Values(HKEY_CURRENT_USER, kKnown));
}

// The tool's own entries are compared as UTF-16 text, case ignored: the
// foreign entry that differs from the package folder only in a letter
// outside ASCII stays, the tool's entry in other letter case goes.
TEST_F(LibraryTextE2ETest, OnlyTheToolsOwnEntryIsTakenOut) {
  PutString(HKEY_CURRENT_USER, kKnown, lib_ + "\\qvn.bpl", "Quorvane Components");
  const std::wstring lookalike = Widen(Scratch("Quorvane\\Lib")) + L"\x0456";  // ...\Libі
  const std::wstring search = std::wstring(kForeignSearch) + L";" + lookalike;
  PutWideString(HKEY_CURRENT_USER, kLibrary, "Search Path",
                search + L";" + Widen(Scratch("QUORVANE\\lib")));

  const ToolRun uninstall = RunTool("D5");
  EXPECT_EQ("", uninstall.debug_output);
  EXPECT_EQ(WideSz(search), ReadWideValue(HKEY_CURRENT_USER, kLibrary, "Search Path"));
  // A missing list is written empty, as REG_SZ.
  EXPECT_EQ(WideSz(L""), ReadWideValue(HKEY_CURRENT_USER, kLibrary, "Browsing Path"));
}

// A registration in a folder named in Japanese, as another installer may
// have left it. The package step lists "Known Packages" through the ANSI
// calls: on code page 932 the name arrives whole, and the folder taken from
// it, widened through that code page, matches its path entries, which go
// with it. On 1252 the name arrives with a "?" for each such character and
// names no value: the registration and its entries stay as they are, and
// nothing else is touched either.
TEST_F(LibraryTextE2ETest, ARegistrationInAFolderOfTheCodePageGoesWithItsEntries) {
  const std::wstring tokyo = L"C:\\\x6771\x4eac";  // C:\東京
  PutWideString(HKEY_CURRENT_USER, kKnown, tokyo + L"\\Lib\\qvn.bpl", L"Quorvane");
  const std::wstring search = kForeignSearch;
  const std::wstring browsing = kForeignBrowsing;
  PutWideString(HKEY_CURRENT_USER, kLibrary, "Search Path",
                search + L";" + tokyo + L"\\Lib;" + kForeignSearchAfter);
  PutWideString(HKEY_CURRENT_USER, kLibrary, "Browsing Path",
                browsing + L";" + tokyo + L"\\Source");
  const std::vector<std::wstring> names = toolkit::WideValueNames(HKEY_CURRENT_USER, kKnown);
  const std::optional<RegValue> search_before =
      ReadWideValue(HKEY_CURRENT_USER, kLibrary, "Search Path");
  const std::optional<RegValue> browsing_before =
      ReadWideValue(HKEY_CURRENT_USER, kLibrary, "Browsing Path");

  const ToolRun uninstall = RunTool("D5");
  EXPECT_EQ("", uninstall.debug_output);
  if (GetACP() == 932) {
    EXPECT_EQ(std::vector<std::wstring>({L"$(DELPHI)\\Bin\\dclstd.bpl"}),
              toolkit::WideValueNames(HKEY_CURRENT_USER, kKnown));
    EXPECT_EQ(WideSz(search + L";" + kForeignSearchAfter),
              ReadWideValue(HKEY_CURRENT_USER, kLibrary, "Search Path"));
    EXPECT_EQ(WideSz(browsing), ReadWideValue(HKEY_CURRENT_USER, kLibrary, "Browsing Path"));
  } else {
    EXPECT_EQ(names, toolkit::WideValueNames(HKEY_CURRENT_USER, kKnown));
    EXPECT_EQ(search_before, ReadWideValue(HKEY_CURRENT_USER, kLibrary, "Search Path"));
    EXPECT_EQ(browsing_before, ReadWideValue(HKEY_CURRENT_USER, kLibrary, "Browsing Path"));
  }
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
