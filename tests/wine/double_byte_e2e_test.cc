// The real qvnSetup.exe on a double-byte ANSI code page (932, Japanese),
// where the second byte of a character can be 0x5C, the byte of a
// backslash: ソ is 83 5C, 表 is 95 5C. Paths holding such characters keep
// them whole. These tests run where the ANSI code page is 932
// (e2e_wine_cp932) and are skipped elsewhere.
#include <gtest/gtest.h>

#include <string>

#include "e2e_harness.h"

namespace qvn {
namespace e2e {
namespace {

const char kKnown[] = "Software\\Borland\\Delphi\\5.0\\Known Packages";
const char kLibrary[] = "Software\\Borland\\Delphi\\5.0\\Library";

std::string Ansi(const wchar_t* text) {
  char buffer[256] = {};
  WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
  return buffer;
}

class DoubleByteE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    if (GetACP() != 932) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 932";
    E2ETest::SetUp();
    so_ = Ansi(L"\u30bd");
    hyo_ = Ansi(L"\u8868");
    ASSERT_EQ("\x83\x5c", so_);
    ASSERT_EQ("\x95\x5c", hyo_);
    // Delphi 5 for this user, installed in C:\qvnTest\D5.
    PutString(HKEY_LOCAL_MACHINE, "Software\\Borland\\Delphi\\5.0", "RootDir", Scratch("D5"));
    PutString(HKEY_CURRENT_USER, kKnown, "$(DELPHI)\\Bin\\dclstd50.bpl", "Borland Standard");
    PutString(HKEY_CURRENT_USER, kLibrary, "Search Path", "$(DELPHI)\\Lib");
    PutString(HKEY_CURRENT_USER, kLibrary, "Browsing Path", "$(DELPHI)\\Source\\Vcl");
  }

  // The Japanese names go while the code page can still name them: a later
  // run on another code page could neither list nor delete them.
  void TearDown() override {
    if (GetACP() == 932) ResetState();
  }

  static void Place(const std::string& dir) {
    WriteFile(dir + "\\qvn.bpl", ReadFile(TestExeDir() + "\\packages\\described.bpl"));
  }
  static void ExpectQuietRun(const ToolRun& run) {
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_FALSE(run.opened_window);
    EXPECT_EQ("", run.debug_output);
  }
  static std::string Text(const char* key, const std::string& name) {
    const auto value = ReadValue(HKEY_CURRENT_USER, key, name);
    return value ? std::string(value->data.c_str()) : "<missing>";
  }

  std::string so_, hyo_;
};

// C:\qvnTest\Q\ソフト: the folder of its Source folder is C:\qvnTest\Q, not
// the half character before the byte 5C of ソ, whose "Source" folder
// C:\qvnTest\Q\ソSource exists here as a trap.
TEST_F(DoubleByteE2ETest, TheSourceFolderLiesBesideAFolderWhoseLastCharacterEndsIn5C) {
  const std::string lib = Scratch("Q\\" + so_ + Ansi(L"\u30d5\u30c8"));
  Place(lib);
  MakeDirs(Scratch("Q\\Source"));
  MakeDirs(Scratch("Q\\" + so_ + "Source"));
  const StateSnapshot before = SnapshotState();

  ExpectQuietRun(RunTool("D5 \"" + lib + "\""));
  EXPECT_EQ("Quorvane Components", Text(kKnown, lib + "\\qvn.bpl"));
  EXPECT_EQ("$(DELPHI)\\Lib;" + lib, Text(kLibrary, "Search Path"));
  EXPECT_EQ("$(DELPHI)\\Source\\Vcl;" + Scratch("Q\\Source"), Text(kLibrary, "Browsing Path"));

  ExpectQuietRun(RunTool("D5"));
  EXPECT_TRUE(SameState(before, SnapshotState()));
}

// An IDE in C:\qvnTest\表, whose last byte is that of a backslash: a package
// in C:\qvnTest\表X\Lib lies outside it and keeps its text; one in
// C:\qvnTest\表\Lib gets the IDE's macro.
TEST_F(DoubleByteE2ETest, ARootDirEndingIn5CStandsForItsFolderOnly) {
  const std::string root = Scratch(hyo_);
  PutString(HKEY_LOCAL_MACHINE, "Software\\Borland\\Delphi\\5.0", "RootDir", root);
  const struct {
    std::string lib, registered;
  } cases[] = {
      {root + "X\\Lib", root + "X\\Lib"},
      {root + "\\Lib", "$(DELPHI)\\Lib"},
  };
  for (const auto& c : cases) {
    Place(c.lib);
    const StateSnapshot before = SnapshotState();
    ExpectQuietRun(RunTool("D5 \"" + c.lib + "\""));
    EXPECT_EQ(
        std::vector<std::string>({"$(DELPHI)\\Bin\\dclstd50.bpl", c.registered + "\\qvn.bpl"}),
        ValueNames(HKEY_CURRENT_USER, kKnown))
        << c.lib;
    EXPECT_EQ("$(DELPHI)\\Lib;" + c.registered, Text(kLibrary, "Search Path"));
    ExpectQuietRun(RunTool("D5"));
    EXPECT_TRUE(SameState(before, SnapshotState())) << c.lib;
  }
}

// Another product's package C:\qvnTest\Pkg\表qvn.bpl: the bytes before
// "qvn.bpl" are 95 5C, 表, not a folder and the package file name. It is no
// registration of this product, on install or uninstall.
TEST_F(DoubleByteE2ETest, APackageWhoseNameEndsInQvnBplAfterA5CByteIsAnotherProducts) {
  const std::string other = Scratch("Pkg\\" + hyo_ + "qvn.bpl");
  PutString(HKEY_CURRENT_USER, kKnown, other, "Another product");
  PutString(HKEY_CURRENT_USER, kLibrary, "Search Path", "$(DELPHI)\\Lib;" + Scratch("Pkg\\"));
  const std::string lib = Scratch("Comp\\Lib");
  Place(lib);
  const StateSnapshot before = SnapshotState();

  ExpectQuietRun(RunTool("D5 " + lib));
  EXPECT_EQ("Another product", Text(kKnown, other));
  EXPECT_EQ("$(DELPHI)\\Lib;" + Scratch("Pkg\\") + ";" + lib, Text(kLibrary, "Search Path"));
  ExpectQuietRun(RunTool("D5"));
  EXPECT_TRUE(SameState(before, SnapshotState()));
}

// The IDE's help in C:\qvnTest\表\Help and the product's in
// C:\qvnTest\ソフト\Help: the files there are edited in place, with their
// temporary files beside them.
TEST_F(DoubleByteE2ETest, HelpFilesInFoldersWhoseNamesEndIn5C) {
  const std::string ide_help = Scratch(hyo_ + "\\Help");
  const std::string help = Scratch(so_ + Ansi(L"\u30d5\u30c8") + "\\Help");
  const std::string lib = Scratch("Comp\\Lib");
  Place(lib);
  PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, "delphi5.hlp", ide_help);
  WriteFile(ide_help + "\\delphi5.ohc", ":Include vcl.toc\r\n");
  WriteFile(ide_help + "\\delphi5.ohi", ":Index VCL =vcl5.hlp\r\n");
  WriteFile(ide_help + "\\delphi5.ohl", ":Link vcl5.hlp\r\n");
  WriteFile(ide_help + "\\delphi5.gid", "gid");
  WriteFile(help + "\\qvn.cnt", ":Base qvn.hlp\r\n:Title Quorvane Help\r\n");
  const StateSnapshot before = SnapshotState();

  ExpectQuietRun(RunTool("D5 " + lib + " \"" + help + "\""));
  EXPECT_EQ(":Include vcl.toc\r\n:Include qvn.toc\r\n", ReadFile(ide_help + "\\delphi5.ohc"));
  EXPECT_EQ(":Index VCL =vcl5.hlp\r\n:Index Quorvane Help =qvn.hlp\r\n",
            ReadFile(ide_help + "\\delphi5.ohi"));
  EXPECT_EQ(":Link vcl5.hlp\r\n:Link qvn.hlp\r\n", ReadFile(ide_help + "\\delphi5.ohl"));
  EXPECT_FALSE(FileExists(ide_help + "\\delphi5.gid"));
  EXPECT_EQ(":Base qvn.hlp\r\n:Title Quorvane Help\r\n:INCLUDE delphi5.ohl\r\n",
            ReadFile(help + "\\qvn.cnt"));
  EXPECT_EQ(3u, toolkit::ListFolder(ide_help).size());  // no temporary file left
  const auto registered = ReadValue(HKEY_LOCAL_MACHINE, kWinHelpKey, "qvn.hlp");
  ASSERT_TRUE(registered.has_value());
  EXPECT_EQ(Sz(help), *registered);
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
