// Where the real qvnSetup.exe finds and writes the help files under Wine:
// files whose paths are as long as Windows takes, and the copies that
// Windows (Vista and later) keeps of them in the user's VirtualStore, laid
// out here by hand since Wine does not virtualise.
#include <gtest/gtest.h>

#include <string>

#include "e2e_harness.h"

namespace qvn {
namespace e2e {
namespace {

class HelpPathsE2ETest : public E2ETest {
 protected:
  // Delphi 5 with its help in ide_help, and the product's help in help.
  void AddHelp(const std::string& ide_help, const std::string& help) {
    MakeDirs(Scratch("Lib"));
    PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, "delphi5.hlp", ide_help);
    WriteFile(ide_help + "\\delphi5.ohc", ":Include vcl.toc\r\n");
    WriteFile(ide_help + "\\delphi5.ohi", ":Index VCL =vcl5.hlp\r\n");
    WriteFile(ide_help + "\\delphi5.ohl", ":Link vcl5.hlp\r\n");
    WriteFile(ide_help + "\\delphi5.gid", "gid");
    WriteFile(help + "\\qvn.cnt", ":Base qvn.hlp\r\n:Title Quorvane Help\r\n");
  }
  static void ExpectQuietRun(const ToolRun& run) {
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_FALSE(run.opened_window);
    EXPECT_EQ("", run.debug_output);
  }
  static void ExpectInstalled(const std::string& ide_help) {
    EXPECT_EQ(":Include vcl.toc\r\n:Include qvn.toc\r\n", ReadFile(ide_help + "\\delphi5.ohc"));
    EXPECT_EQ(":Index VCL =vcl5.hlp\r\n:Index Quorvane Help =qvn.hlp\r\n",
              ReadFile(ide_help + "\\delphi5.ohi"));
    EXPECT_EQ(":Link vcl5.hlp\r\n:Link qvn.hlp\r\n", ReadFile(ide_help + "\\delphi5.ohl"));
    EXPECT_FALSE(FileExists(ide_help + "\\delphi5.gid"));
  }
  // A folder path of exactly length characters below the scratch folder.
  static std::string FolderOfLength(const std::string& name, size_t length) {
    const std::string start = Scratch(name + "\\");
    return start + std::string(length - start.size(), 'h');
  }
};

// A temporary file with a longer name than the file it replaces would push
// the path of that file past what Windows takes: an IDE help folder of 245
// characters, as Windows allows, and a product help folder that leaves just
// room for "qvn.cnt" (259 characters with it).
TEST_F(HelpPathsE2ETest, HelpFilesAtTheLongestPathsAreRewritten) {
  const std::string ide_help = FolderOfLength("IdeHelp", 245);
  const std::string help = FolderOfLength("Help", 259 - 1 - 7);
  ASSERT_EQ(259u, (help + "\\qvn.cnt").size());
  AddHelp(ide_help, help);

  ExpectQuietRun(RunTool("D5 " + Scratch("Lib") + " " + help));
  ExpectInstalled(ide_help);
  EXPECT_EQ(":Base qvn.hlp\r\n:Title Quorvane Help\r\n:INCLUDE delphi5.ohl\r\n",
            ReadFile(help + "\\qvn.cnt"));
  EXPECT_EQ(3u, toolkit::ListFolder(ide_help).size());  // no temporary file left
  EXPECT_EQ(1u, toolkit::ListFolder(help).size());
}

class VirtualStoreE2ETest : public HelpPathsE2ETest {
 protected:
  void SetUp() override {
    HelpPathsE2ETest::SetUp();
    char local[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("LOCALAPPDATA", local, sizeof local);
    ASSERT_TRUE(length > 0 && length < sizeof local) << "Wine sets LOCALAPPDATA";
    // C:\qvnTest\... has its copies in ...\VirtualStore\qvnTest\...
    store_ = std::string(local) + "\\VirtualStore";
    DeleteTree(Copy(ScratchDir()));
  }
  void TearDown() override {
    if (!store_.empty()) DeleteTree(Copy(ScratchDir()));
  }
  std::string Copy(const std::string& path) const { return store_ + path.substr(2); }

  std::string store_;
};

// The user changed the IDE's help set-up without elevation, so that the
// IDE now reads its copies of the contents and link files; Windows Help
// keeps its index there too. The copies get the lines and lose them again;
// the index file, which has no copy, gets none made.
TEST_F(VirtualStoreE2ETest, TheUsersCopiesGetTheLinesAndLoseThemAgain) {
  const std::string ide_help = Scratch("D5\\Help");
  AddHelp(ide_help, Scratch("Help"));
  const std::string copy = Copy(ide_help);
  WriteFile(copy + "\\delphi5.ohc", ":Include vcl.toc\r\n:Include mine.toc\r\n");
  WriteFile(copy + "\\delphi5.ohl", ":Link vcl5.hlp\r\n:Link mine.hlp\r\n");
  WriteFile(copy + "\\delphi5.gid", "gid");

  ExpectQuietRun(RunTool("D5 " + Scratch("Lib") + " " + Scratch("Help")));
  ExpectInstalled(ide_help);
  EXPECT_EQ(":Include vcl.toc\r\n:Include mine.toc\r\n:Include qvn.toc\r\n",
            ReadFile(copy + "\\delphi5.ohc"));
  EXPECT_EQ(":Link vcl5.hlp\r\n:Link mine.hlp\r\n:Link qvn.hlp\r\n",
            ReadFile(copy + "\\delphi5.ohl"));
  EXPECT_FALSE(FileExists(copy + "\\delphi5.ohi"));
  EXPECT_FALSE(FileExists(copy + "\\delphi5.gid"));
  EXPECT_EQ(2u, toolkit::ListFolder(copy).size());

  WriteFile(copy + "\\delphi5.gid", "gid");
  ExpectQuietRun(RunTool("D5"));
  EXPECT_EQ(":Include vcl.toc\r\n:Include mine.toc\r\n", ReadFile(copy + "\\delphi5.ohc"));
  EXPECT_EQ(":Link vcl5.hlp\r\n:Link mine.hlp\r\n", ReadFile(copy + "\\delphi5.ohl"));
  EXPECT_FALSE(FileExists(copy + "\\delphi5.ohi"));
  EXPECT_FALSE(FileExists(copy + "\\delphi5.gid"));
  EXPECT_EQ(":Include vcl.toc\r\n", ReadFile(ide_help + "\\delphi5.ohc"));
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
