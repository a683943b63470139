// What an unelevated user can plant where he may write, before an elevated
// install and uninstall: links in his VirtualStore, a log path through a
// folder link, a locale override that climbs out of the package's folder.
// Wine cannot show a rights boundary, but it shows what the tool follows:
// afterwards the files outside keep their bytes, names and times, none of
// their bytes reach the user's folders, the links are as they were, and
// the real help files get their edits as before.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "toolkit/environment.h"

namespace qvn {
namespace e2e {
namespace {

using toolkit::ScopedEnvironment;

const char kOhc[] = ":Include vcl.toc\r\n";
const char kOhi[] = ":Index VCL =vcl5.hlp\r\n";
const char kOhl[] = ":Link vcl5.hlp\r\n";
const char kKnownPackages[] = "Software\\Borland\\Delphi\\5.0\\Known Packages";

class TrustE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    char local[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("LOCALAPPDATA", local, sizeof local);
    ASSERT_TRUE(length > 0 && length < sizeof local) << "Wine sets LOCALAPPDATA";
    store_ = std::string(local) + "\\VirtualStore";
    // A VirtualStore left by earlier tests is set aside, so that one case
    // can put a link in its place.
    if (DirectoryExists(store_)) {
      ASSERT_TRUE(MoveFileA(store_.c_str(), Kept().c_str()));
    }
  }
  void TearDown() override {
    Unplant();
    if (DirectoryExists(Kept())) MoveFileA(Kept().c_str(), store_.c_str());
  }
  std::string Kept() const { return store_ + ".kept"; }
  std::string Copy(const std::string& path) const { return store_ + path.substr(2); }

  // The machine: Delphi 5 with its help, the product, and the folder the
  // user must not reach through the tool.
  void Build() {
    ResetState();
    DeleteTree(store_);
    PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, "delphi5.hlp", Scratch("D5\\Help"));
    CreateKey(HKEY_CURRENT_USER, kKnownPackages);
    WriteFile(Scratch("D5\\Help\\delphi5.ohc"), kOhc);
    WriteFile(Scratch("D5\\Help\\delphi5.ohi"), kOhi);
    WriteFile(Scratch("D5\\Help\\delphi5.ohl"), kOhl);
    WriteFile(Scratch("Help\\qvn.cnt"), ":Base qvn.hlp\r\n:Title Quorvane Help\r\n");
    WriteFile(Scratch("Lib\\qvn.bpl"), ReadFile(TestExeDir() + "\\packages\\described.bpl"));
    WriteFile(Protected("secret.txt"), "secret text\r\n");
    WriteFile(Protected("victim.gid"), "victim");
    WriteFile(Protected("existing.log"), "kept\r\n");
    WriteFile(Protected("Help\\delphi5.ohc"), "protected ohc\r\n");
    WriteFile(Protected("Help\\delphi5.ohl"), "protected ohl\r\n");
    WriteFile(Protected("Help\\delphi5.gid"), "protected gid");
    const std::string store_copy =
        Protected("Store") + Copy(Scratch("D5\\Help")).substr(store_.size());
    WriteFile(store_copy + "\\delphi5.ohc", "protected store ohc\r\n");
    WriteFile(store_copy + "\\delphi5.gid", "protected store gid");
    WriteFile(Protected("secret.dll"), ReadFile(TestExeDir() + "\\packages\\language_fr.dll"));
  }
  static std::string Protected(const std::string& name) { return Scratch("Protected\\" + name); }

  // A Unix symbolic link, which is what a junction or a symbolic link of
  // the user's is to the tool under Wine.
  void Link(const std::string& link, const std::string& target) {
    const std::string parent = link.substr(0, link.find_last_of('\\'));
    MakeDirs(parent);
    const std::string unix_link = UnixPath(link);
    ASSERT_EQ(0, RunUnix("ln -s '" + UnixPath(target) + "' '" + unix_link + "'")) << link;
    links_.push_back({unix_link, UnixPath(target)});
  }
  void HardLink(const std::string& link, const std::string& target) {
    MakeDirs(link.substr(0, link.find_last_of('\\')));
    ASSERT_TRUE(CreateHardLinkA(link.c_str(), target.c_str(), nullptr)) << GetLastError();
    hard_links_.push_back(link);
  }
  static DWORD Links(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info = {};
    const BOOL got = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return got ? info.nNumberOfLinks : 0;
  }
  // Every planted link still points where it did.
  void ExpectLinksAsPlanted() {
    for (const auto& link : links_)
      EXPECT_EQ(0, RunUnix("test \"$(readlink '" + link.first + "')\" = '" + link.second + "'"))
          << link.first;
    // A hard link is still the protected file's second name, not a file
    // of the tool's put in its place.
    for (const std::string& link : hard_links_) EXPECT_EQ(2u, Links(link)) << link;
  }
  // A link goes as itself: Wine's DeleteFileA, and so a recursive delete,
  // would go through it.
  void Unplant() {
    for (const auto& link : links_) RunUnix("rm -f '" + link.first + "'");
    links_.clear();
    for (const std::string& link : hard_links_) DeleteFileA(link.c_str());
    hard_links_.clear();
  }

  std::string store_;
  std::vector<std::pair<std::string, std::string>> links_;  // Unix link, Unix target
  std::vector<std::string> hard_links_;
};

TEST_F(TrustE2ETest, WhatTheUserPlantedLeadsNowhere) {
  const std::string copy = Copy(Scratch("D5\\Help"));
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string log;  // QVNSETUP_LOG, or none
    // A real copy of the link file beside the plant, which gets its line.
    bool real_ohl_copy;
  };
  const std::vector<Case> cases = {
      {"a copy that is a symbolic link to a protected file",
       [&] { Link(copy + "\\delphi5.ohc", Protected("secret.txt")); }, "", true},
      {"a copy that is a hard link to a protected file",
       [&] { HardLink(copy + "\\delphi5.ohi", Protected("secret.txt")); }, "", true},
      {"the copies' Help folder a link to a protected folder",
       [&] { Link(copy, Protected("Help")); }, "", false},
      {"VirtualStore itself a link to a protected folder",
       [&] { Link(store_, Protected("Store")); }, "", false},
      {"the copies' .gid a link to a protected file",
       [&] { Link(copy + "\\delphi5.gid", Protected("victim.gid")); }, "", true},
      {"a new log in a folder reached through a link",
       [&] { Link(Scratch("UserLogs"), Scratch("Protected")); }, Scratch("UserLogs\\new.log"),
       false},
      {"an existing log in a folder reached through a link",
       [&] { Link(Scratch("UserLogs"), Scratch("Protected")); }, Scratch("UserLogs\\existing.log"),
       false},
      {"a locale override that climbs out of the package's folder",
       [&] {
         PutString(HKEY_CURRENT_USER, "Software\\Borland\\Locales", "",
                   "\\..\\..\\Protected\\secret");
       },
       "", false},
  };
  const std::string lib = Scratch("Lib"), help = Scratch("Help");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    c.plant();
    if (c.real_ohl_copy) WriteFile(copy + "\\delphi5.ohl", ":Link vcl5.hlp\r\n:Link mine.hlp\r\n");
    const FileSnapshot protected_before = SnapshotFiles(Scratch("Protected"));
    ScopedEnvironment log("QVNSETUP_LOG",
                          c.log.empty() ? std::nullopt : std::optional<std::string>(c.log));

    const ToolRun install = RunTool("D5 " + lib + " " + help);
    EXPECT_EQ(0u, install.exit_code);
    EXPECT_EQ(":Include vcl.toc\r\n:Include qvn.toc\r\n",
              ReadFile(Scratch("D5\\Help\\delphi5.ohc")));
    EXPECT_EQ(":Index VCL =vcl5.hlp\r\n:Index Quorvane Help =qvn.hlp\r\n",
              ReadFile(Scratch("D5\\Help\\delphi5.ohi")));
    EXPECT_EQ(":Link vcl5.hlp\r\n:Link qvn.hlp\r\n", ReadFile(Scratch("D5\\Help\\delphi5.ohl")));
    EXPECT_EQ(":Base qvn.hlp\r\n:Title Quorvane Help\r\n:INCLUDE delphi5.ohl\r\n",
              ReadFile(help + "\\qvn.cnt"));
    // The description is the package's, not the protected module's.
    EXPECT_EQ(Sz("Quorvane Components"),
              ReadValue(HKEY_CURRENT_USER, kKnownPackages, lib + "\\qvn.bpl").value_or(RegValue()));
    if (c.real_ohl_copy) {
      EXPECT_EQ(":Link vcl5.hlp\r\n:Link mine.hlp\r\n:Link qvn.hlp\r\n",
                ReadFile(copy + "\\delphi5.ohl"));
    }

    const ToolRun uninstall = RunTool("D5");
    EXPECT_EQ(0u, uninstall.exit_code);
    EXPECT_EQ(kOhc, ReadFile(Scratch("D5\\Help\\delphi5.ohc")));
    EXPECT_EQ(kOhi, ReadFile(Scratch("D5\\Help\\delphi5.ohi")));
    EXPECT_EQ(kOhl, ReadFile(Scratch("D5\\Help\\delphi5.ohl")));
    if (c.real_ohl_copy) {
      EXPECT_EQ(":Link vcl5.hlp\r\n:Link mine.hlp\r\n", ReadFile(copy + "\\delphi5.ohl"));
    }

    // Outside: every byte, name and time as it was, and no file more.
    EXPECT_TRUE(protected_before == SnapshotFiles(Scratch("Protected")));
    ExpectLinksAsPlanted();
    // Nothing of it in the user's folders: the copies' folder holds what
    // was planted and the real copy, no temporary file, no protected text.
    if (DirectoryExists(copy) && c.real_ohl_copy) {
      for (const WIN32_FIND_DATAA& entry : toolkit::ListFolder(copy)) {
        const std::string name = entry.cFileName;
        EXPECT_NE('~', name[0]) << name;
        if (name == "delphi5.ohl") {
          EXPECT_EQ(std::string::npos, ReadFile(copy + "\\" + name).find("secret"));
        }
      }
    }
    if (!c.log.empty()) {
      EXPECT_FALSE(FileExists(Protected("new.log")));
    }
    Unplant();
  }
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
