// The help step of the real qvnSetup.exe under Wine: the Windows Help
// values, the IDE's contents, index and link files, the ".gid" file and the
// product's contents file, for Delphi 5 and Delphi 4; and help files that
// cannot be written (read-only, held open by another program), which must
// stay byte for byte. The package directory has no "Known Packages" key
// behind it, so the package step finds nothing to do.
#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "e2e_harness.h"
#include "platform/win32/handle.h"

namespace qvn {
namespace e2e {
namespace {

const uint64_t kDay = 24ull * 60 * 60 * 10000000;  // FILETIME units

const char kContents[] =
    ":Base delphi5.hlp\r\n:Title Delphi\r\n:Include delphi.toc\r\n"
    ":Include vcl.toc\r\n1 Reference\r\n";
const char kIndex[] = ":Index Delphi =delphi5.hlp\r\n:Index VCL =vcl5.hlp\r\n:Link del.hlp\r\n";
const char kLinks[] = ":Link delphi5.hlp\r\n:Link vcl5.hlp";  // no final line end
const char kProduct[] = ":Base qvn.hlp\r\n:Title Quorvane Help\r\n1 Quorvane\r\n";

class HelpE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    lib_ = Scratch("Quorvane\\Lib");
    help_ = Scratch("Quorvane\\Help");
    MakeDirs(lib_);
    WriteFile(help_ + "\\qvn.cnt", kProduct);
  }

  // An IDE whose help is registered, with its files in Scratch("<ide>\Help").
  std::string AddDelphi5(const std::string& base = "delphi5") {
    const std::string dir = Scratch(base + "\\Help");
    PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, base + ".hlp", dir);
    WriteFile(dir + "\\" + base + ".ohc", kContents);
    WriteFile(dir + "\\" + base + ".ohi", kIndex);
    WriteFile(dir + "\\" + base + ".ohl", kLinks);
    WriteFile(dir + "\\" + base + ".gid", "gid");
    return dir + "\\" + base;
  }
  std::string AddDelphi4() {
    const std::string dir = Scratch("delphi4\\Help");
    PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, "delphi4.hlp", dir);
    WriteFile(dir + "\\delphi4.cnt", ":Base delphi4.hlp\n:Index VCL =vcl4.hlp\n");
    WriteFile(dir + "\\delphi4.cfg", ":Link vcl4.hlp\r\n");
    WriteFile(dir + "\\delphi4.gid", "gid");
    return dir + "\\delphi4";
  }

  void Install(const std::string& target) { Expect(RunTool(target + " " + lib_ + " " + help_)); }
  void Uninstall(const std::string& target) { Expect(RunTool(target)); }
  static void Expect(const ToolRun& run, const std::string& debug_output = "") {
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_EQ(debug_output, run.debug_output);
    EXPECT_FALSE(run.opened_window);
  }
  void ExpectProductValues(bool present) {
    for (const char* name : {"qvn.hlp", "qvn.cnt", "qvn.toc"}) {
      if (present)
        EXPECT_EQ(Sz(help_), ReadValue(HKEY_LOCAL_MACHINE, kWinHelpKey, name)) << name;
      else
        EXPECT_EQ(std::nullopt, ReadValue(HKEY_LOCAL_MACHINE, kWinHelpKey, name)) << name;
    }
  }
  // Files of one folder, by name, to see that nothing (no temporary file)
  // was left beside them.
  static FileSnapshot Folder(const std::string& base) {
    return SnapshotFiles(base.substr(0, base.rfind('\\')));
  }

  std::string lib_, help_;
};

TEST_F(HelpE2ETest, Delphi5InstallThenUninstallLeavesEverythingAsBefore) {
  const std::string base = AddDelphi5();
  const RegistrySnapshot win_help = SnapshotKey(HKEY_LOCAL_MACHINE, kWinHelpKey);

  Install("D5");
  ExpectProductValues(true);
  EXPECT_EQ(std::string(":Base delphi5.hlp\r\n:Title Delphi\r\n:Include delphi.toc\r\n"
                        ":Include vcl.toc\r\n:Include qvn.toc\r\n1 Reference\r\n"),
            ReadFile(base + ".ohc"));
  EXPECT_EQ(std::string(":Index Delphi =delphi5.hlp\r\n:Index VCL =vcl5.hlp\r\n"
                        ":Index Quorvane Help =qvn.hlp\r\n:Link del.hlp\r\n"),
            ReadFile(base + ".ohi"));
  EXPECT_EQ(std::string(":Link delphi5.hlp\r\n:Link vcl5.hlp\r\n:Link qvn.hlp\r\n"),
            ReadFile(base + ".ohl"));
  EXPECT_FALSE(FileExists(base + ".gid"));
  // The bare link file name, right after the last line holding "TITLE".
  const std::string product =
      ":Base qvn.hlp\r\n:Title Quorvane Help\r\n:INCLUDE delphi5.ohl\r\n1 Quorvane\r\n";
  EXPECT_EQ(product, ReadFile(help_ + "\\qvn.cnt"));
  EXPECT_EQ(3u, Folder(base).size());

  WriteFile(base + ".gid", "gid");
  Uninstall("D5");
  EXPECT_EQ(win_help, SnapshotKey(HKEY_LOCAL_MACHINE, kWinHelpKey));
  EXPECT_EQ(kContents, ReadFile(base + ".ohc"));
  EXPECT_EQ(kIndex, ReadFile(base + ".ohi"));
  // The one file that had no final line end comes back with one.
  EXPECT_EQ(std::string(kLinks) + "\r\n", ReadFile(base + ".ohl"));
  EXPECT_FALSE(FileExists(base + ".gid"));
  EXPECT_EQ(product, ReadFile(help_ + "\\qvn.cnt"));  // the product's line stays
}

TEST_F(HelpE2ETest, Delphi4InstallThenUninstall) {
  const std::string base = AddDelphi4();
  Install("D4");
  ExpectProductValues(true);
  // No line holds "INCLUDE": the contents line goes to the top.
  EXPECT_EQ(std::string(":Include qvn.toc\r\n:Base delphi4.hlp\r\n:Index VCL =vcl4.hlp\r\n"
                        ":Index Quorvane Help =qvn.hlp\r\n"),
            ReadFile(base + ".cnt"));
  EXPECT_EQ(std::string(":Link vcl4.hlp\r\n:Link qvn.hlp\r\n"), ReadFile(base + ".cfg"));
  EXPECT_FALSE(FileExists(base + ".gid"));
  EXPECT_EQ(":Base qvn.hlp\r\n:Title Quorvane Help\r\n:INCLUDE " + base + ".cfg\r\n1 Quorvane\r\n",
            ReadFile(help_ + "\\qvn.cnt"));

  WriteFile(base + ".gid", "gid");
  Uninstall("D4");
  ExpectProductValues(false);
  EXPECT_EQ(std::string(":Base delphi4.hlp\r\n:Index VCL =vcl4.hlp\r\n"), ReadFile(base + ".cnt"));
  EXPECT_EQ(std::string(":Link vcl4.hlp\r\n"), ReadFile(base + ".cfg"));
  EXPECT_FALSE(FileExists(base + ".gid"));
}

TEST_F(HelpE2ETest, SecondInstallRewritesNothingAndKeepsTheGid) {
  const std::string base = AddDelphi5();
  Install("D5");
  WriteFile(base + ".gid", "gid");
  for (const auto& [name, entry] : SnapshotFiles(ScratchDir()))
    if (!entry.directory) SetLastWriteTime(ScratchDir() + "\\" + name, entry.last_write - kDay);
  const StateSnapshot before = SnapshotState();
  Install("D5");
  EXPECT_EQ(before, SnapshotState());
}

TEST_F(HelpE2ETest, UninstallWithoutTheLinesKeepsTheGid) {
  const std::string base = AddDelphi5();
  const StateSnapshot before = SnapshotState();
  Uninstall("D5");
  EXPECT_EQ(before, SnapshotState());
}

TEST_F(HelpE2ETest, AutomaticStopsAtAMissingIndexFile) {
  const std::string d4 = AddDelphi4();
  const std::string d5 = AddDelphi5();
  const std::string d6 = AddDelphi5("delphi6");
  DeleteFile(d5 + ".ohi");
  const FileSnapshot d6_files = Folder(d6);
  const std::string bcb4 = Scratch("bcb4\\Help");
  PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, "bcb4.hlp", bcb4);  // help files missing too

  Expect(RunTool("Automatic " + lib_ + " " + help_),
         "qvnSetup: Cannot open file " + d5 + ".ohi" + Cause(ERROR_FILE_NOT_FOUND));
  // Target 0 complete.
  EXPECT_EQ(std::string(":Link vcl4.hlp\r\n:Link qvn.hlp\r\n"), ReadFile(d4 + ".cfg"));
  EXPECT_FALSE(FileExists(d4 + ".gid"));
  // Target 1: the contents edit stays, and the ".gid" file, which went
  // before it, is gone; the link file and the product's contents file for
  // it are not reached.
  EXPECT_NE(std::string(kContents), ReadFile(d5 + ".ohc"));
  EXPECT_EQ(kLinks, ReadFile(d5 + ".ohl"));
  EXPECT_FALSE(FileExists(d5 + ".gid"));
  EXPECT_EQ(":Base qvn.hlp\r\n:Title Quorvane Help\r\n:INCLUDE " + d4 + ".cfg\r\n1 Quorvane\r\n",
            ReadFile(help_ + "\\qvn.cnt"));
  // Targets 2 to 4 untouched.
  EXPECT_EQ(d6_files, Folder(d6));
  EXPECT_FALSE(DirectoryExists(bcb4));
  ExpectProductValues(true);
}

bool Writable(const std::string& path) {
  const ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid();
}

bool ReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// Makes a file truly read-only, as Windows keeps one: without write bits
// (which Wine shows as FILE_ATTRIBUTE_READONLY, yet lets root write) and
// immutable, so that every write, replace and delete fails. Undone on every
// path, so that the scratch folder can be wiped again.
class ImmutableFile {
 public:
  explicit ImmutableFile(const std::string& path) : path_(path), unix_path_(UnixPath(path)) {
    if (unix_path_.empty()) return;
    ok_ = RunUnix("chmod 0444 '" + unix_path_ + "' && chattr +i '" + unix_path_ + "'") == 0 &&
          ReadOnly(path_) && !Writable(path_);
  }
  ~ImmutableFile() {
    if (unix_path_.empty()) return;
    try {
      RunUnix("chattr -i '" + unix_path_ + "'; chmod 0644 '" + unix_path_ + "'");
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
  bool ok() const { return ok_; }

 private:
  std::string path_, unix_path_;
  bool ok_ = false;
};

TEST_F(HelpE2ETest, ReadOnlyLinkFileStaysByteForByte) {
  const std::string base = AddDelphi5();
  FileSnapshot before;
  {
    ImmutableFile read_only(base + ".ohl");
    ASSERT_TRUE(read_only.ok());
    before = Folder(base);
    Expect(RunTool("D5 " + lib_ + " " + help_),
           "qvnSetup: Cannot create file " + base + ".ohl" + Cause(ERROR_ACCESS_DENIED));
    const FileSnapshot after = Folder(base);
    // The two edits before it stay, without the ".gid" file that went
    // before the first of them; the link file as it was; no temporary file
    // left.
    EXPECT_EQ(before.size() - 1, after.size());
    EXPECT_EQ(before.at("delphi5.ohl"), after.at("delphi5.ohl"));
    EXPECT_EQ(0u, after.count("delphi5.gid"));
    EXPECT_NE(before.at("delphi5.ohc").bytes, after.at("delphi5.ohc").bytes);
  }
  EXPECT_EQ(kProduct, ReadFile(help_ + "\\qvn.cnt"));
  EXPECT_TRUE(Writable(base + ".ohl"));
}

TEST_F(HelpE2ETest, FileHeldOpenByAnotherProgramStaysByteForByte) {
  const std::string base = AddDelphi5();
  Install("D5");
  for (DWORD share : {0ul, static_cast<DWORD>(FILE_SHARE_READ)}) {
    SCOPED_TRACE(share);
    WriteFile(base + ".gid", "gid");
    const FileSnapshot before = Folder(base);
    ToolRun run;
    {
      const ScopedHandle held(CreateFileA((base + ".ohi").c_str(), GENERIC_READ, share, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_NE(INVALID_HANDLE_VALUE, held.get());
      run = RunTool("D5");
    }
    // Held shared for reading, the file is read but cannot be replaced;
    // held exclusively, it cannot even be read.
    Expect(run, std::string("qvnSetup: Cannot ") + (share ? "create" : "open") + " file " + base +
                    ".ohi" + Cause(ERROR_SHARING_VIOLATION));
    // The contents file before it lost its line, and the ".gid" file went
    // before that.
    const FileSnapshot after = Folder(base);
    EXPECT_EQ(before.size() - 1, after.size());
    EXPECT_EQ(before.at("delphi5.ohi"), after.at("delphi5.ohi"));
    EXPECT_EQ(before.at("delphi5.ohl"), after.at("delphi5.ohl"));
    EXPECT_FALSE(FileExists(base + ".gid"));
    WriteFile(base + ".ohc", ReadFile(base + ".ohc") + ":Include qvn.toc\r\n");  // present again
  }
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
