// Whole runs of a fleet's install over the doubles: Windows Installer's run
// as the local system account (the machine's files, its own profile and
// its own HKEY_CURRENT_USER), and then each other user's own run (Active
// Setup's at his logon, unelevated, or an administrator's on XP), one
// machine's files seen by all of them. Each reaches what is its own: the
// machine's indexes and files once, every user's VirtualStore copies and
// indexes in his own run alone. A dry run and the change log list what
// each does, the new deletions as the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/setup.h"
#include "journal/journal_platform.h"
#include "testing/log_lines.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

constexpr RootKey kHkcu = RootKey::kCurrentUser;
constexpr RootKey kHklm = RootKey::kLocalMachine;
const char kD5[] = "Software\\Borland\\Delphi\\5.0";
const char kKnownPackages[] = "Software\\Borland\\Delphi\\5.0\\Known Packages";
const char kHelpKey[] = "Software\\Microsoft\\Windows\\Help";
const char kUserShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const char kIdeHelp[] = "C:\\Program Files\\Borland\\Delphi5\\Help";
const char kIde[] = "C:\\Program Files\\Borland\\Delphi5\\Help\\delphi5";
const char kLib[] = "C:\\Program Files\\Quorvane\\Lib";
const char kHelp[] = "C:\\Program Files\\Quorvane\\Help";
const char kWindows[] = "C:\\WINDOWS";
const char kSystemProfile[] = "C:\\WINDOWS\\system32\\config\\systemprofile";
const char kAnn[] = "C:\\Users\\Ann";
const char kLog[] = "C:\\Logs\\qvn.log";

// The machine as each run sees it: its own registry (HKEY_LOCAL_MACHINE
// made alike for all, HKEY_CURRENT_USER his own), its own token and
// profile, and the one machine's files.
struct UserRun {
  explicit UserRun(VirtualFileSystem& machine_files)
      : files(machine_files), platform{registry, files,  locale,   system, system,
                                       system,   system, warnings, modules} {
    registry.PutString(kHklm, kD5, "RootDir", "C:\\Program Files\\Borland\\Delphi5");
    registry.PutString(kHklm, kHelpKey, "delphi5.hlp", kIdeHelp);
    registry.PutString(kHkcu, kKnownPackages, "$(DELPHI)\\Bin\\dclstd50.bpl", "Std");
    modules.AddPackage(std::string(kLib) + "\\qvn.bpl", u"Quorvane Components");
    system.windows_folder = kWindows;
    system.system_folders = {"C:\\WINDOWS\\system32", "C:\\WINDOWS\\System", kWindows};
  }
  // Runs the whole tool on the machine's files, this run's identity on
  // them.
  void Tool(std::initializer_list<std::string> args) {
    system.SetArguments(args);
    system.debug_output.clear();
    system.run_lock_waits.clear();
    files.WatchIdentity(&system.acting_as_user);
    RunGuarded(platform);
  }
  bool Registered() const {
    return registry.Get(kHkcu, kKnownPackages, std::string(kLib) + "\\qvn.bpl") != nullptr;
  }

  MemoryRegistry registry;
  VirtualFileSystem& files;
  TestLocale locale;
  TestSystem system;
  DebuggerWarnings warnings{system};
  FakeModuleLoader modules;
  Platform platform;
};

std::string ExpandSz(const std::string& text) { return std::string(text.c_str(), text.size() + 1); }

// The local system account, as Windows Installer's deferred action runs it.
void AsLocalSystem(UserRun* run, const std::string& profile) {
  run->system.token_user = kLocalSystemSid;
  run->system.token_groups = {"S-1-1-0", "S-1-5-11", kAdministratorsSid};
  run->system.standard_user_token = LocalSystemRun();
  run->system.user_profile = profile;
}

class EveryUserTest : public ::testing::Test {
 protected:
  EveryUserTest() {
    files_.UseLocale(&locale_);
    files_.Create(std::string(kIde) + ".ohc", ":Include vcl.toc\r\n");
    files_.Create(std::string(kIde) + ".ohi", ":Index VCL =vcl.hlp\r\n");
    files_.Create(std::string(kIde) + ".ohl", ":Link vcl.hlp\r\n");
    files_.Create(std::string(kHelp) + "\\qvn.cnt", ":Base qvn.hlp\r\n:Title Quorvane\r\n");
    files_.MakeDirectory("C:\\Program Files\\Quorvane\\Source");
    files_.MakeDirectory("C:\\WINDOWS\\Help");
    files_.MakeDirectory("C:\\Logs");
  }

  // The machine's indexes: beside the files and in the Windows Help folder.
  std::vector<std::string> MachineIndexes() const {
    return {std::string(kIde) + ".gid", "C:\\WINDOWS\\Help\\delphi5.gid",
            std::string(kHelp) + "\\qvn.gid", "C:\\WINDOWS\\Help\\qvn.gid"};
  }
  // A user's, in the local application data folder below his profile, and
  // in his VirtualStore.
  static std::vector<std::string> UsersIndexes(const std::string& local) {
    const std::string profile = local.substr(0, local.find("\\AppData\\"));
    const std::string store =
        profile + "\\AppData\\Local\\VirtualStore\\Program Files\\Borland\\Delphi5\\Help\\";
    return {local + "\\Help\\delphi5.gid", local + "\\Help\\qvn.gid", store + "delphi5.gid"};
  }
  void Plant(const std::vector<std::string>& indexes) {
    for (const std::string& index : indexes) files_.Create(index, "gid");
  }
  // Those of indexes still there.
  std::set<std::string> Left(const std::vector<std::string>& indexes) const {
    std::set<std::string> left;
    for (const std::string& index : indexes)
      if (files_.Exists(index)) left.insert(index);
    return left;
  }
  static std::set<std::string> All(const std::vector<std::string>& indexes) {
    return std::set<std::string>(indexes.begin(), indexes.end());
  }
  // The machine's files, by path: the IDE's, the product's, the Windows
  // Help folder's.
  std::map<std::string, std::pair<std::string, int>> MachineFiles() {
    std::map<std::string, std::pair<std::string, int>> machine;
    for (const auto& [path, file] : files_.files())
      if (path.rfind("C:\\Program Files\\", 0) == 0 || path.rfind("C:\\WINDOWS\\Help\\", 0) == 0)
        machine[path] = {file.contents, file.writes};
    return machine;
  }
  std::string Bytes(const std::string& path) const {
    const VirtualFileSystem::File* file = files_.Find(path);
    return file ? file->contents : "<missing>";
  }

  TestLocale locale_;
  VirtualFileSystem files_;
};

// Windows Installer's run as the local system account does the machine's
// part and its own profile's; Ann's own run at her logon (Active Setup:
// the same line, unelevated) does hers: her IDE settings, her VirtualStore
// copies and her indexes, on install and with the uninstall stub's line.
// It takes her lock alone, and does not wait for the machine's, which
// another run holds meanwhile.
TEST_F(EveryUserTest, TheSystemAccountsRunAndThenEachUsersOwnReachTheirOwn) {
  const std::string system_local = std::string(kSystemProfile) + "\\AppData\\Local";
  const std::string ann_local = std::string(kAnn) + "\\AppData\\Local";
  const std::string copies =
      ann_local + "\\VirtualStore\\Program Files\\Borland\\Delphi5\\Help\\delphi5";
  files_.MakeDirectory(system_local + "\\Help");
  files_.MakeDirectory(ann_local + "\\Help");
  files_.Create(copies + ".ohc", ":Include vcl.toc\r\n:Include ann.toc\r\n");
  Plant(MachineIndexes());
  Plant(UsersIndexes(system_local));
  Plant(UsersIndexes(ann_local));

  UserRun system(files_);
  AsLocalSystem(&system, kSystemProfile);
  system.Tool({"Automatic", kLib, kHelp});
  EXPECT_TRUE(system.Registered());
  EXPECT_EQ(":Link vcl.hlp\r\n:Link qvn.hlp\r\n", Bytes(std::string(kIde) + ".ohl"));
  EXPECT_EQ(":Base qvn.hlp\r\n:Title Quorvane\r\n:INCLUDE delphi5.ohl\r\n",
            Bytes(std::string(kHelp) + "\\qvn.cnt"));
  EXPECT_TRUE(Left(MachineIndexes()).empty());
  // Its own profile's (it has no copies to hide a file), and no other
  // user's.
  EXPECT_TRUE(Left(UsersIndexes(system_local)).empty());
  EXPECT_EQ(All(UsersIndexes(ann_local)), Left(UsersIndexes(ann_local)));
  EXPECT_EQ(":Include vcl.toc\r\n:Include ann.toc\r\n", Bytes(copies + ".ohc"));

  // Ann's run: her token, her profile, her HKEY_CURRENT_USER; the machine's
  // Windows Help key as the system account's run left it, which she may
  // only read.
  UserRun ann(files_);
  ann.system.token_user = kStandardUserAccount;
  ann.system.token_groups = {"S-1-1-0", "S-1-5-11", "S-1-5-32-545"};
  ann.system.standard_user_token = StandardUserRun();
  ann.system.user_profile = kAnn;
  for (const MemoryRegistry::Value& value : system.registry.Values(kHklm, kHelpKey))
    ann.registry.Put(kHklm, kHelpKey, value.name, value.type, value.data);
  ann.registry.DenyFullAccess(kHklm, kHelpKey);
  const std::vector<MemoryRegistry::Value> help_values = ann.registry.Values(kHklm, kHelpKey);
  TestSystem::NamedObject machine_lock;
  machine_lock.security = {kAdministratorsSid,
                           true,
                           {{true, 0, kMutexAllAccess, kLocalSystemSid},
                            {true, 0, kMutexAllAccess, kAdministratorsSid}}};
  machine_lock.state = TestSystem::NamedObject::State::kHeld;
  ann.system.named_objects[kMachineRunLockName] = machine_lock;
  Plant(MachineIndexes());
  const auto machine = MachineFiles();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"Automatic", kLib, kHelp},
                                               std::vector<std::string>{"Automatic"}}) {
    const bool install = args.size() > 1;
    SCOPED_TRACE(install ? "the StubPath line" : "the uninstall stub's line");
    Plant(UsersIndexes(ann_local));
    Plant({UsersIndexes(system_local)[0]});
    if (install)
      ann.Tool({args[0], args[1], args[2]});
    else
      ann.Tool({args[0]});
    EXPECT_EQ(install, ann.Registered());
    EXPECT_EQ(install ? ":Include vcl.toc\r\n:Include ann.toc\r\n:Include qvn.toc\r\n"
                      : ":Include vcl.toc\r\n:Include ann.toc\r\n",
              Bytes(copies + ".ohc"));
    // Her indexes of the copy that changed; the one of her local
    // application data of qvn.cnt, which this run leaves alone, stays.
    EXPECT_EQ(All({UsersIndexes(ann_local)[1]}), Left(UsersIndexes(ann_local)));
    EXPECT_EQ(machine, MachineFiles());
    EXPECT_EQ(All(MachineIndexes()), Left(MachineIndexes()));
    EXPECT_TRUE(files_.Exists(UsersIndexes(system_local)[0]));
    EXPECT_EQ(help_values.size(), ann.registry.Values(kHklm, kHelpKey).size());
    for (const MemoryRegistry::Value& value : ann.registry.Values(kHklm, kHelpKey))
      EXPECT_EQ(system.registry.Get(kHklm, kHelpKey, value.name)->data, value.data) << value.name;
    // Her lock alone was waited on; the machine's, held by another run, was
    // not, and she goes on without it.
    ASSERT_EQ(1u, ann.system.run_lock_waits.size());
    EXPECT_EQ(UserRunLockName(kStandardUserAccount), ann.system.run_lock_waits[0].name);
    EXPECT_EQ(std::vector<std::string>(
                  {"qvnSetup: cannot take the run lock; going on without it. Error 5."}),
              ann.system.debug_output);
  }
}

// On Windows 2000 and XP each run finds its local application data folder
// in its own hive, by the name its own Windows gives it: the system
// account's in its profile, Ann's (a German XP, an administrator with no
// UAC, whose uninstall changes the files again) in hers. Neither touches
// the other's.
TEST_F(EveryUserTest, OnXpEachRunFindsItsOwnFolderInItsOwnHive) {
  const std::string system_local =
      std::string(kSystemProfile) + "\\Local Settings\\Application Data";
  const std::string ann_profile = "C:\\Dokumente und Einstellungen\\Ann";
  const std::string ann_local = ann_profile + "\\Lokale Einstellungen\\Anwendungsdaten";
  const std::vector<std::string> system_indexes = {system_local + "\\Help\\delphi5.gid",
                                                   system_local + "\\Help\\qvn.gid"};
  const std::vector<std::string> ann_indexes = {ann_local + "\\Help\\delphi5.gid",
                                                ann_local + "\\Help\\qvn.gid"};
  Plant(MachineIndexes());
  Plant(system_indexes);
  Plant(ann_indexes);

  UserRun system(files_);
  AsLocalSystem(&system, kSystemProfile);
  system.system.windows_major_version = 5;
  system.registry.Put(kHkcu, kUserShellFolders, "Local AppData", kRegExpandSz,
                      ExpandSz("%USERPROFILE%\\Local Settings\\Application Data"));
  system.Tool({"D5", kLib, kHelp});
  EXPECT_TRUE(Left(MachineIndexes()).empty());
  EXPECT_TRUE(Left(system_indexes).empty());
  EXPECT_EQ(All(ann_indexes), Left(ann_indexes));

  UserRun ann(files_);
  ann.system.windows_major_version = 5;
  ann.system.token_user = kAdministratorAccount;
  ann.system.standard_user_token = XpAdministratorRun();
  ann.system.user_profile = ann_profile;
  ann.registry.Put(kHkcu, kUserShellFolders, "Local AppData", kRegExpandSz,
                   ExpandSz("%USERPROFILE%\\Lokale Einstellungen\\Anwendungsdaten"));
  Plant(MachineIndexes());
  Plant(system_indexes);
  ann.Tool({"D5"});
  EXPECT_EQ(":Link vcl.hlp\r\n", Bytes(std::string(kIde) + ".ohl"));
  // The uninstall leaves qvn.cnt, and so its indexes, as they are.
  EXPECT_EQ(All({MachineIndexes()[2], MachineIndexes()[3]}), Left(MachineIndexes()));
  EXPECT_EQ(All({ann_indexes[1]}), Left(ann_indexes));
  EXPECT_EQ(All(system_indexes), Left(system_indexes));
  EXPECT_TRUE(ann.system.debug_output.empty());
}

// A dry run changes none of it and lists what the real run then does, in
// the change log as every other change: the new deletions of a run that
// may write the machine's files, and the edits and deletions of one that
// may not.
TEST_F(EveryUserTest, ADryRunAndTheChangeLogListTheNewDeletionsAndTheUsersEdits) {
  const std::string local = std::string(kAnn) + "\\AppData\\Local";
  const std::string copies = local + "\\VirtualStore\\Program Files\\Borland\\Delphi5\\Help\\";
  files_.MakeDirectory(local + "\\Help");
  UserRun run(files_);
  run.system.user_profile = kAnn;
  const auto state = [this] {
    std::map<std::string, std::string> state;
    for (const auto& [path, file] : files_.files())
      if (path != kLog) state[path] = file.contents;
    return state;
  };
  const auto log = [this] { return files_.Find(kLog) ? Bytes(kLog) : std::string(); };
  const struct {
    const char* what;
    bool machine;
    std::vector<std::string> deleted;
  } cases[] = {
      {"a run that may write the machine's files",
       true,
       {std::string(kIde) + ".gid", "C:\\WINDOWS\\Help\\delphi5.gid", local + "\\Help\\delphi5.gid",
        copies + "delphi5.gid", std::string(kHelp) + "\\qvn.gid", "C:\\WINDOWS\\Help\\qvn.gid",
        local + "\\Help\\qvn.gid"}},
      {"one that may not", false, {local + "\\Help\\delphi5.gid", copies + "delphi5.gid"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.machine) {
      // The user's copy, which the machine's run before left alone.
      files_.Create(copies + "delphi5.ohl", ":Link vcl.hlp\r\n:Link ann.hlp\r\n");
      run.registry.DenyFullAccess(kHklm, kHelpKey);
      run.system.token_groups = {"S-1-1-0", "S-1-5-11", "S-1-5-32-545"};
    }
    Plant(MachineIndexes());
    Plant(UsersIndexes(local));
    run.system.environment[kLogVariable] = kLog;
    std::vector<std::vector<std::string>> changes;
    for (const bool dry : {true, false}) {
      const auto before = state();
      const size_t from = log().size();
      if (dry) run.system.environment[kDryRunVariable] = "1";
      run.Tool({"D5", kLib, kHelp});
      run.system.environment.erase(kDryRunVariable);
      EXPECT_EQ(dry, before == state());
      changes.push_back(Changes(log().substr(from)));
    }
    EXPECT_EQ(changes[0], changes[1]);
    for (const std::string& index : c.deleted) {
      EXPECT_FALSE(files_.Exists(index)) << index;
      EXPECT_EQ(1, std::count(changes[1].begin(), changes[1].end(), "file " + index + " deleted"))
          << index;
    }
    if (!c.machine) {
      EXPECT_EQ(1, std::count(changes[1].begin(), changes[1].end(),
                              "file " + copies + "delphi5.ohl, line 3 added: \":Link qvn.hlp\""));
      // Nothing of the machine's, nor a Windows Help value: the user's
      // settings and files alone.
      for (const std::string& change : changes[1])
        EXPECT_TRUE(change.rfind("file " + local + "\\", 0) == 0 ||
                    change.rfind("registry HKCU\\", 0) == 0)
            << change;
    }
  }
}

}  // namespace
}  // namespace qvn
