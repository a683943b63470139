// Every index Windows Help may keep of a contents file that a run changes
// (beside the file, in the machine's Windows Help folder, in the user's
// VirtualStore and in his local application data's Help folder, found
// from Vista's profile layout or from his shell folders on 2000 and XP),
// and the user's own part of the help step in a run that may not write
// the machine's files.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "help/help_registration.h"
#include "ide/run_state.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

constexpr RootKey kHkcu = RootKey::kCurrentUser;
constexpr RootKey kHklm = RootKey::kLocalMachine;
const char kHelpKey[] = "Software\\Microsoft\\Windows\\Help";
const char kUserShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kIde[] = "C:\\D5\\Help\\delphi5";
const char kProductCnt[] = "C:\\Q\\Help\\qvn.cnt";
const char kProfile[] = "C:\\Users\\Ann";
const char kStore[] = "C:\\Users\\Ann\\AppData\\Local\\VirtualStore";
const char kUsersHelp[] = "C:\\Users\\Ann\\AppData\\Local\\Help";
const char kWindowsHelp[] = "C:\\WINDOWS\\Help";

// Where Windows Help may keep an index of the IDE's files, and of qvn.cnt.
const std::vector<std::string> kIdeIndexes = {
    std::string(kIde) + ".gid", std::string(kWindowsHelp) + "\\delphi5.gid",
    std::string(kStore) + "\\D5\\Help\\delphi5.gid", std::string(kUsersHelp) + "\\delphi5.gid"};
const std::vector<std::string> kProductIndexes = {
    "C:\\Q\\Help\\qvn.gid", std::string(kWindowsHelp) + "\\qvn.gid",
    std::string(kStore) + "\\Q\\Help\\qvn.gid", std::string(kUsersHelp) + "\\qvn.gid"};

std::set<std::string> Join(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::set<std::string> joined(a.begin(), a.end());
  joined.insert(b.begin(), b.end());
  return joined;
}

// Delphi 5's help and the product's, a machine with a Windows Help folder
// and a user whose profile (Vista's layout) has a Help folder of its own.
class HelpIndexesTest : public ::testing::Test {
 protected:
  HelpIndexesTest() { Build(); }

  // places: whether the machine has a Windows Help folder and the user a
  // Help folder of his own.
  void Build(bool places = true) {
    t_ = std::make_unique<TestPlatform>();
    t_->registry.PutString(kHklm, kHelpKey, "delphi5.hlp", "C:\\D5\\Help");
    t_->files.Create(std::string(kIde) + ".ohc", ":Include vcl.toc\r\n");
    t_->files.Create(std::string(kIde) + ".ohi", ":Index VCL =vcl.hlp\r\n");
    t_->files.Create(std::string(kIde) + ".ohl", ":Link vcl.hlp\r\n");
    t_->files.Create(kProductCnt, ":Base qvn.hlp\r\n:Title Quorvane\r\n");
    if (places) {
      t_->files.MakeDirectory(kWindowsHelp);
      t_->files.MakeDirectory(kUsersHelp);
    }
    t_->system.user_profile = kProfile;
    // The environment is the caller's: it names none of the folders.
    t_->system.environment["LOCALAPPDATA"] = "C:\\Elsewhere";
    t_->system.environment["USERPROFILE"] = "C:\\Elsewhere";
    t_->system.environment["windir"] = "C:\\Elsewhere";
  }
  void PlantIndexes() {
    for (const std::string& index : Join(kIdeIndexes, kProductIndexes))
      t_->files.Create(index, "gid");
  }
  // The planted indexes still there.
  std::set<std::string> Left() {
    std::set<std::string> left;
    for (const std::string& index : Join(kIdeIndexes, kProductIndexes))
      if (t_->files.Exists(index)) left.insert(index);
    return left;
  }
  void Install() { Run("qvnSetup.exe D5 C:\\Q\\Lib C:\\Q\\Help"); }
  void Uninstall() { Run("qvnSetup.exe D5"); }
  void Run(const std::string& command_line) {
    t_->system.command_line = command_line;
    SetRunState(t_->system, 1);
    RegisterHelp(t_->platform(), TrustPolicy::ForTarget(t_->platform().rights));
    EXPECT_EQ(0, t_->registry.open_keys());
  }
  std::string Bytes(const std::string& path) {
    const VirtualFileSystem::File* file = t_->files.Find(path);
    return file ? file->contents : "<missing>";
  }

  std::unique_ptr<TestPlatform> t_;
};

// An index goes wherever Windows Help may keep it, when a file it indexes
// changes, and only then: a run that changes nothing keeps every one, and
// so does a file that fails before its rename, the IDE's (the run ends
// there) as the product's (the IDE's files are done by then).
TEST_F(HelpIndexesTest, EveryIndexOfAChangedFileGoesAndNoOther) {
  const std::set<std::string> none, ide(kIdeIndexes.begin(), kIdeIndexes.end()),
      product(kProductIndexes.begin(), kProductIndexes.end());
  const auto install = [this] { Install(); };
  const auto uninstall = [this] { Uninstall(); };
  const struct {
    const char* what;
    std::function<void()> before;  // before the indexes are planted
    std::function<void()> run;
    std::set<std::string> left;
  } cases[] = {
      {"an install", nullptr, install, none},
      {"the same install again", install, install, Join(kIdeIndexes, kProductIndexes)},
      {"the uninstall, which leaves qvn.cnt as it is", install, uninstall, product},
      {"an uninstall that finds no line", nullptr, uninstall, Join(kIdeIndexes, kProductIndexes)},
      {"the IDE's first file failing its flush", [this] { t_->files.FailFlush(); },
       [this] { EXPECT_THROW(Install(), EWriteError); }, Join(kIdeIndexes, kProductIndexes)},
      {"qvn.cnt read-only", [this] { t_->files.files()[kProductCnt].attributes |= 1; },
       [this] { EXPECT_THROW(Install(), EFCreateError); }, product},
      // The user's Windows Help reads his copy of qvn.cnt, which the run
      // leaves alone: his indexes of it stay.
      {"a VirtualStore copy of qvn.cnt",
       [this] {
         t_->files.Create(std::string(kStore) + "\\Q\\Help\\qvn.cnt", ":Base qvn.hlp\r\n");
       },
       install,
       {kProductIndexes[2], kProductIndexes[3]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    if (c.before) c.before();
    PlantIndexes();
    c.run();
    EXPECT_EQ(c.left, Left());
  }
}

// Each index goes right before the rename that makes it stale: after the
// new file is flushed, before every rename of a file it indexes. The
// user's go only where no copy of his hides the real file that changes.
// Where the Windows Help folder or the user's own Help folder is not there,
// or no Windows folder or profile is known, nothing is asked for there.
TEST_F(HelpIndexesTest, EachIndexGoesRightBeforeTheRenameThatMakesItStale) {
  const std::string copies = std::string(kStore) + "\\D5\\Help\\delphi5";
  const auto order = [this] {
    std::vector<std::string> order;
    for (const auto& call : t_->files.calls())
      if (call.what == "delete" || call.what == "replace")
        order.push_back(call.what + " " + call.path);
    return order;
  };
  t_->files.Create(copies + ".ohc", ":Include vcl.toc\r\n");
  PlantIndexes();
  Install();
  const std::string ide = kIde, windows = kWindowsHelp, user = kUsersHelp;
  const std::string store_gid = copies + ".gid", store_qvn = std::string(kStore) + "\\Q\\Help\\qvn";
  EXPECT_EQ(std::vector<std::string>({
                // The user's Windows Help reads his copy of this one.
                "delete " + ide + ".gid",
                "delete " + windows + "\\delphi5.gid",
                "replace " + ide + ".ohc",
                "delete " + ide + ".gid",
                "delete " + store_gid,
                "delete " + user + "\\delphi5.gid",
                "delete " + windows + "\\delphi5.gid",
                "replace " + ide + ".ohi",
                "delete " + ide + ".gid",
                "delete " + store_gid,
                "delete " + user + "\\delphi5.gid",
                "delete " + windows + "\\delphi5.gid",
                "replace " + ide + ".ohl",
                "delete " + store_gid,
                "delete " + user + "\\delphi5.gid",
                "replace " + copies + ".ohc",
                "delete C:\\Q\\Help\\qvn.gid",
                "delete " + store_qvn + ".gid",
                "delete " + user + "\\qvn.gid",
                "delete " + windows + "\\qvn.gid",
                "replace " + std::string(kProductCnt),
            }),
            order());

  Build(false);
  t_->files.Create(copies + ".ohc", ":Include vcl.toc\r\n");
  Install();
  EXPECT_EQ(std::vector<std::string>({
                "delete " + ide + ".gid",
                "replace " + ide + ".ohc",
                "delete " + ide + ".gid",
                "delete " + store_gid,
                "replace " + ide + ".ohi",
                "delete " + ide + ".gid",
                "delete " + store_gid,
                "replace " + ide + ".ohl",
                "delete " + store_gid,
                "replace " + copies + ".ohc",
                "delete C:\\Q\\Help\\qvn.gid",
                "delete " + store_qvn + ".gid",
                "replace " + std::string(kProductCnt),
            }),
            order());
  Uninstall();
  t_->system.user_profile.clear();
  t_->system.windows_folder.clear();
  const size_t first = t_->files.calls().size();
  Install();
  for (size_t i = first; i < t_->files.calls().size(); ++i) {
    const auto& call = t_->files.calls()[i];
    EXPECT_NE(0u, (call.path + "\\").rfind(windows + "\\", 0)) << call.path;
    EXPECT_NE(0u, (call.path + "\\").rfind(user + "\\", 0)) << call.path;
  }
  EXPECT_TRUE(t_->system.debug_output.empty());
  EXPECT_EQ(":Link vcl.hlp\r\n:Link qvn.hlp\r\n", Bytes(std::string(kIde) + ".ohl"));
}

// The machine's Windows Help folder is decided and worked in with the
// run's own rights, also in the middle of edits made with the user's (an
// IDE in a folder of his): those are let go of around it and taken on
// again. The user's own places are reached with his rights alone; the
// registry never is.
TEST_F(HelpIndexesTest, EachPlaceIsReachedWithTheRightsOfWhoseItIs) {
  const struct {
    const char* what;
    bool ide_users, windows_users;
  } cases[] = {
      {"every folder the administrators'", false, false},
      {"an IDE in a folder of the user's", true, false},
      // As under Wine, where every folder is the user's: his rights, links
      // refused there too.
      {"a Windows folder of the user's", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    if (c.ide_users) t_->MakeUserFolder("C:\\D5\\Help");
    if (c.windows_users) t_->MakeUserFolder(kWindowsHelp);
    PlantIndexes();
    Install();
    EXPECT_TRUE(Left().empty());
    int machine_calls = 0;
    for (const auto& call : t_->files.calls()) {
      const auto below = [&call](const std::string& folder) {
        return (call.path + "\\").rfind(folder + "\\", 0) == 0;
      };
      bool as_user = false;
      if (call.what == "decide" || call.path == kWindowsHelp) {
        as_user = false;  // whose it is, and whether it is there, with the run's own rights
      } else if (below(kProfile)) {
        as_user = true;
      } else if (below("C:\\D5")) {
        as_user = c.ide_users;
      } else if (below(kWindowsHelp)) {
        as_user = c.windows_users;
        ++machine_calls;
      }
      EXPECT_EQ(as_user, call.as_user) << call.what << " " << call.path;
    }
    EXPECT_LE(4, machine_calls);
    EXPECT_EQ(c.windows_users, t_->files.refused_roots().count(kWindowsHelp) == 1);
    EXPECT_EQ(0, t_->registry.opens_as_user());
  }
}

// On Windows 2000 and XP the user's local application data folder is the
// one his shell folders name, by any name a localised Windows gives it:
// User Shell Folders, with %USERPROFILE% taken as the profile Windows
// records (never the environment's), else Shell Folders. It counts only
// where its full form lies below that profile; any other is his to point
// anywhere, and is said in a warning.
TEST_F(HelpIndexesTest, OnXpTheUsersShellFoldersNameHisFolderWithinHisProfile) {
  const std::string profile = "C:\\Dokumente und Einstellungen\\Ann";
  const std::string local = profile + "\\Lokale Einstellungen\\Anwendungsdaten";
  const std::string bob = "C:\\Dokumente und Einstellungen\\Bob\\Lokale Einstellungen";
  const std::string sibling = "C:\\Dokumente und Einstellungen\\Ann2\\Lokal";
  const std::string elsewhere = "D:\\Lokal\\Ann";
  struct Value {
    uint32_t type;
    std::string text;
  };
  const Value none = {kRegNone, ""};
  const auto expand = [](const std::string& text) { return Value{kRegExpandSz, text}; };
  const auto sz = [](const std::string& text) { return Value{kRegSz, text}; };
  const std::string outside = ", which is not a folder below the profile " + profile +
                              ": no Windows Help index is deleted there.";
  const std::string named =
      "qvnSetup: HKCU\\" + std::string(kUserShellFolders) + ", \"Local AppData\" names ";
  const struct {
    const char* what;
    Value user_shell, shell;
    std::string deleted_in;  // the folder whose Help loses the index, or none
    std::string warning;
  } cases[] = {
      {"localised, as User Shell Folders names it",
       expand("%USERPROFILE%\\Lokale Einstellungen\\Anwendungsdaten"), none, local, ""},
      {"the variable in other letter case",
       expand("%UserProfile%\\Lokale Einstellungen\\Anwendungsdaten"), none, local, ""},
      {"a full path", sz(local), none, local, ""},
      {"a name that GetFullPathName makes plain",
       expand("%USERPROFILE%\\.\\Lokale Einstellungen\\x\\..\\Anwendungsdaten\\"), none, local, ""},
      {"no User Shell Folders value: Shell Folders", none, sz(local), local, ""},
      {"another variable: Shell Folders",
       expand("%HOMEDRIVE%%HOMEPATH%\\Lokale Einstellungen\\Anwendungsdaten"), sz(local), local,
       ""},
      {"a value of another type: Shell Folders",
       {kRegDword, std::string("\1\0\0\0", 4)},
       sz(local),
       local,
       ""},
      {"outside the profile", sz(elsewhere), sz(local), "", named + elsewhere + outside},
      {"out of it by ..", expand("%USERPROFILE%\\..\\Bob\\Lokale Einstellungen"), none, "",
       named + profile + "\\..\\Bob\\Lokale Einstellungen" + outside},
      {"a folder whose name begins with the profile's", sz(sibling), none, "",
       named + sibling + outside},
      {"the profile itself", expand("%USERPROFILE%"), none, "", named + profile + outside},
      {"a relative path, from the current folder", sz("Lokale Einstellungen"), none, "",
       named + "Lokale Einstellungen" + outside},
      {"Shell Folders names no variable", none, sz("%USERPROFILE%\\Lokale Einstellungen"), "", ""},
      {"neither value", none, none, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    t_->system.windows_major_version = 5;
    t_->system.user_profile = profile;
    if (c.user_shell.type != kRegNone)
      t_->registry.Put(kHkcu, kUserShellFolders, "Local AppData", c.user_shell.type,
                       c.user_shell.type == kRegDword
                           ? c.user_shell.text
                           : std::string(c.user_shell.text.c_str(), c.user_shell.text.size() + 1));
    if (c.shell.type != kRegNone)
      t_->registry.PutString(kHkcu, kShellFolders, "Local AppData", c.shell.text);
    const std::vector<std::string> folders = {local,     bob,     sibling,
                                              elsewhere, profile, "C:\\Users\\Ann\\AppData\\Local"};
    for (const std::string& folder : folders) t_->files.Create(folder + "\\Help\\delphi5.gid", "");
    Install();
    for (const std::string& folder : folders)
      EXPECT_EQ(folder != c.deleted_in, t_->files.Exists(folder + "\\Help\\delphi5.gid")) << folder;
    const std::vector<std::string> warnings =
        c.warning.empty() ? std::vector<std::string>() : std::vector<std::string>({c.warning});
    EXPECT_EQ(warnings, t_->system.debug_output);
    EXPECT_EQ(0, t_->registry.opens_as_user());
  }
}

// Read anew for each step, and kept by none: a shell folder the user moves
// between two targets is found where it is now.
TEST_F(HelpIndexesTest, TheShellFolderIsReadForEachStep) {
  t_->system.windows_major_version = 5;
  t_->registry.PutString(kHklm, kHelpKey, "delphi6.hlp", "C:\\D6\\Help");
  for (const char* extension : {".ohc", ".ohi", ".ohl"})
    t_->files.Create(std::string("C:\\D6\\Help\\delphi6") + extension, ":Link vcl.hlp\r\n");
  const std::string first = std::string(kProfile) + "\\Local Settings\\Application Data";
  const std::string second = std::string(kProfile) + "\\Moved";
  for (const std::string& folder : {first, second})
    for (const char* index : {"\\Help\\delphi5.gid", "\\Help\\delphi6.gid"})
      t_->files.Create(folder + index, "gid");
  t_->registry.PutString(kHkcu, kUserShellFolders, "Local AppData",
                         "%USERPROFILE%\\Local Settings\\Application Data");
  Install();
  t_->registry.PutString(kHkcu, kUserShellFolders, "Local AppData", "%USERPROFILE%\\Moved");
  t_->system.command_line = "qvnSetup.exe D6 C:\\Q\\Lib C:\\Q\\Help";
  SetRunState(t_->system, 2);
  RegisterHelp(t_->platform(), TrustPolicy::ForTarget(t_->platform().rights));
  EXPECT_FALSE(t_->files.Exists(first + "\\Help\\delphi5.gid"));
  EXPECT_TRUE(t_->files.Exists(first + "\\Help\\delphi6.gid"));
  EXPECT_TRUE(t_->files.Exists(second + "\\Help\\delphi5.gid"));
  EXPECT_FALSE(t_->files.Exists(second + "\\Help\\delphi6.gid"));
}

// A run that may not open the Windows Help key with full access (one
// without elevation, as Active Setup runs at each user's logon) opens it
// again for reading alone, once the first try is closed, and does the part
// that only the user's own run can do: it edits his VirtualStore copies
// and deletes his own indexes of them, on install and on uninstall. The
// IDE's files, qvn.cnt, the Windows Help values and the machine's indexes
// stay as they were. Without the key at all, there is nothing to read.
TEST_F(HelpIndexesTest, ARunThatMayNotWriteTheMachinesFilesDoesTheUsersPart) {
  const std::string copies = std::string(kStore) + "\\D5\\Help\\delphi5";
  t_->registry.DenyFullAccess(kHklm, kHelpKey);
  // Without copies of the user's it has nothing to do: it looks for them
  // and touches nothing.
  PlantIndexes();
  Install();
  Uninstall();
  EXPECT_EQ(Join(kIdeIndexes, kProductIndexes), Left());
  for (const auto& call : t_->files.calls()) {
    EXPECT_EQ("attributes", call.what) << call.path;
    EXPECT_EQ(0u, call.path.rfind(kProfile, 0)) << call.path;
  }

  Build();
  t_->files.Create(copies + ".ohc", ":Include vcl.toc\r\n:Include user.toc\r\n");
  t_->files.Create(copies + ".ohl", ":Link vcl.hlp\r\n");
  t_->registry.DenyFullAccess(kHklm, kHelpKey);
  const std::vector<std::string> users = {copies + ".gid",
                                          std::string(kUsersHelp) + "\\delphi5.gid"};
  std::set<std::string> kept = Join(kIdeIndexes, kProductIndexes);
  for (const std::string& index : users) kept.erase(index);
  const std::map<std::string, VirtualFileSystem::File> machine = [&] {
    std::map<std::string, VirtualFileSystem::File> files;
    for (const auto& [path, file] : t_->files.files())
      if (path.rfind(kProfile, 0) != 0) files[path] = file;
    return files;
  }();
  const std::vector<MemoryRegistry::Value> values = t_->registry.Values(kHklm, kHelpKey);

  PlantIndexes();
  t_->registry.ForgetCalls();
  Install();
  EXPECT_EQ(":Include vcl.toc\r\n:Include user.toc\r\n:Include qvn.toc\r\n",
            Bytes(copies + ".ohc"));
  EXPECT_EQ(":Link vcl.hlp\r\n:Link qvn.hlp\r\n", Bytes(copies + ".ohl"));
  EXPECT_FALSE(t_->files.Exists(copies + ".ohi"));  // never made
  EXPECT_EQ(kept, Left());
  // One key at a time: the full-access try opens none, and the read-only
  // open finds none open.
  EXPECT_EQ(std::vector<std::string>({std::string(kHelpKey) + " with 0 open"}),
            t_->registry.key_opens());
  EXPECT_TRUE(t_->registry.write_calls().empty());

  PlantIndexes();
  Uninstall();
  EXPECT_EQ(":Include vcl.toc\r\n:Include user.toc\r\n", Bytes(copies + ".ohc"));
  EXPECT_EQ(":Link vcl.hlp\r\n", Bytes(copies + ".ohl"));
  EXPECT_EQ(kept, Left());
  EXPECT_TRUE(t_->registry.write_calls().empty());

  for (const auto& [path, file] : machine) {
    ASSERT_TRUE(t_->files.Exists(path)) << path;
    EXPECT_EQ(file.contents, Bytes(path)) << path;
    EXPECT_EQ(file.writes, t_->files.Find(path)->writes) << path;
  }
  EXPECT_EQ(values.size(), t_->registry.Values(kHklm, kHelpKey).size());
  for (const auto& call : t_->files.calls()) {
    if (call.path.rfind(kProfile, 0) == 0) {
      EXPECT_TRUE(call.as_user) << call.what << " " << call.path;
    } else {
      // The machine's files are not even read.
      EXPECT_NE("read", call.what) << call.path;
      EXPECT_NE("decide", call.what) << call.path;
    }
  }
  EXPECT_TRUE(t_->system.debug_output.empty());

  // Without the key at all, it does not look.
  Build();
  MemoryRegistry no_key;
  Platform platform = t_->With(no_key, t_->files, t_->locale);
  t_->system.command_line = "qvnSetup.exe D5";
  SetRunState(t_->system, 1);
  RegisterHelp(platform, TrustPolicy::ForTarget(platform.rights));
  EXPECT_TRUE(t_->files.calls().empty());
  EXPECT_FALSE(no_key.KeyExists(kHklm, kHelpKey));
}

}  // namespace
}  // namespace qvn
