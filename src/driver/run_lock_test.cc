// The run locks over the doubles, whose system answers as Windows does for
// the names a run locks with: what another run, a run of another kind, or
// a user who took a name first left there, for an administrator's run, the
// system account's and an unelevated one. A run waits only for a lock that
// no user can hold; anything else it passes at once, says so in the
// debugger output and the change log, and does all of its work.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/setup.h"
#include "journal/journal_platform.h"
#include "testing/log_lines.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

using Object = TestSystem::NamedObject;
using State = TestSystem::NamedObject::State;

constexpr RootKey kHkcu = RootKey::kCurrentUser;
constexpr RootKey kHklm = RootKey::kLocalMachine;
const char kD5[] = "Software\\Borland\\Delphi\\5.0";
const char kKnownPackages[] = "Software\\Borland\\Delphi\\5.0\\Known Packages";
const char kLogDir[] = "C:\\Logs";
const char kLog[] = "C:\\Logs\\qvn.log";
const char kUser[] = "S-1-5-21-1004336348-1177238915-682003330-1001";
const char kOther[] = "S-1-5-21-1004336348-1177238915-682003330-1002";
const char kEveryone[] = "S-1-1-0";
const uint32_t kGenericAll = 0x10000000, kGenericRead = 0x80000000, kGenericExecute = 0x20000000;

// What a run saw while it ran its target.
struct Seen {
  bool user_lock = false, machine_lock = false;
  std::map<std::string, Object> objects;
};
Seen* g_seen = nullptr;
TestSystem* g_system = nullptr;

void NotingRunner(Platform& platform, uint8_t index) {
  g_seen->user_lock = g_system->user_lock_held;
  g_seen->machine_lock = g_system->run_lock_held;
  g_seen->objects = g_system->named_objects;
  RunTarget(platform, index);
}

// The objects that runs of each kind leave, and a user's.
Object Lock(const std::string& owner, State state, const std::string& user = "") {
  Object object;
  object.security = {owner,
                     true,
                     {{true, 0, kMutexAllAccess, kLocalSystemSid},
                      {true, 0, kMutexAllAccess, kAdministratorsSid}}};
  if (!user.empty()) object.security.dacl.push_back({true, 0, kLockOpenRights, user});
  object.state = state;
  return object;
}
// The system account's default descriptor: Administrators may read and wait.
Object SystemAccountDefault(State state) {
  Object object;
  object.security = {kLocalSystemSid,
                     true,
                     {{true, 0, kGenericAll, kLocalSystemSid},
                      {true, 0, kGenericRead | kGenericExecute, kAdministratorsSid}}};
  object.state = state;
  return object;
}
Object Event() {
  Object object;
  object.mutex = false;
  return object;
}
Object NoDacl(const std::string& owner) {
  Object object;
  object.security.owner = owner;
  object.security.has_dacl = false;
  object.state = State::kHeld;
  return object;
}
Object Everybody() {
  Object object = Lock(kAdministratorsSid, State::kHeld);
  object.security.dacl.push_back({true, 0, kGenericAll, kEveryone});
  return object;
}

// Delphi 5 and the package, and a run that installs it with a change log.
class RunLockTest : public ::testing::Test {
 protected:
  RunLockTest() { Build(); }
  ~RunLockTest() override {
    g_seen = nullptr;
    g_system = nullptr;
  }

  void Build() {
    t_ = std::make_unique<TestPlatform>();
    t_->registry.PutString(kHklm, kD5, "RootDir", "C:\\D5");
    t_->registry.PutString(kHkcu, kKnownPackages, "$(DELPHI)\\Bin\\dclstd50.bpl", "Std");
    t_->registry.PutString(kHkcu, std::string(kD5) + "\\Library", "Search Path", "$(DELPHI)\\Lib");
    t_->modules.AddPackage("C:\\Q\\Lib\\qvn.bpl", u"Quorvane Components");
    t_->files.MakeDirectory(kLogDir);
    t_->system.token_user = kUser;
    t_->system.command_line = "qvnSetup.exe D5 C:\\Q\\Lib";
    t_->system.environment[kLogVariable] = kLog;
    seen_ = Seen();
    g_seen = &seen_;
    g_system = &t_->system;
  }
  std::string Log() {
    const VirtualFileSystem::File* log = t_->files.Find(kLog);
    return log ? log->contents : std::string();
  }
  bool Registered() {
    return t_->registry.Get(kHkcu, kKnownPackages, "C:\\Q\\Lib\\qvn.bpl") != nullptr;
  }

  std::unique_ptr<TestPlatform> t_;
  Seen seen_;
};

const std::string kMachine = kMachineRunLockName;
const std::string kUserLock = UserRunLockName(kUser);
const std::vector<std::string> kBoth = {kUserLock, kMachine};
const std::string kAfter = " after 5 minutes; going on without it";
std::string TakenBy(const std::string& what, const std::string& name, const std::string& by) {
  return "not waiting for " + what + ": its name " + name + " is taken by " + by +
         "; going on without it";
}

TEST_F(RunLockTest, ARunWaitsOnlyForALockThatNoUserCanHold) {
  const std::vector<std::string> elevated = t_->system.token_groups;
  const std::vector<std::string> unelevated = {kEveryone, "S-1-5-11", "S-1-5-32-545"};
  const struct Case {
    const char* what;
    std::vector<std::string> groups;  // of the token
    std::map<std::string, Object> found;
    std::vector<std::string> waited_on;
    bool user_lock, machine_lock;  // held while the run ran
    std::vector<std::string> warnings;
  } cases[] = {
      {"both free", elevated, {}, kBoth, true, true, {}},
      {"another run holds the machine's",
       elevated,
       {{kMachine, Lock(kAdministratorsSid, State::kHeld)}},
       kBoth,
       true,
       false,
       {"another run still holds the run lock" + kAfter}},
      {"a run that was killed left the machine's",
       elevated,
       {{kMachine, Lock(kAdministratorsSid, State::kAbandoned)}},
       kBoth,
       true,
       true,
       {}},
      // Its descriptor lets an administrator's run open it, not make it.
      {"the system account's run holds the machine's",
       elevated,
       {{kMachine, SystemAccountDefault(State::kHeld)}},
       kBoth,
       true,
       false,
       {"another run still holds the run lock" + kAfter}},
      {"the system account's run made the machine's and let it go",
       elevated,
       {{kMachine, SystemAccountDefault(State::kFree)}},
       kBoth,
       true,
       true,
       {}},
      {"another run of this user holds his",
       elevated,
       {{kUserLock, Lock(kAdministratorsSid, State::kHeld, kUser)}},
       kBoth,
       false,
       true,
       {"another run still holds this user's run lock" + kAfter}},
      {"his own unelevated run holds his",
       elevated,
       {{kUserLock, Lock(kUser, State::kHeld, kUser)}},
       kBoth,
       false,
       true,
       {"another run still holds this user's run lock" + kAfter}},
      {"an event took the machine's name",
       elevated,
       {{kMachine, Event()}},
       {kUserLock},
       true,
       false,
       {TakenBy("the run lock", kMachine, "an object that is not a mutex")}},
      {"a user's mutex took the machine's name",
       elevated,
       {{kMachine, NoDacl(kOther)}},
       {kUserLock},
       true,
       false,
       {TakenBy("the run lock", kMachine, std::string("a mutex owned by ") + kOther)}},
      {"this user's own mutex took the machine's name",
       elevated,
       {{kMachine, Lock(kUser, State::kHeld, kUser)}},
       {kUserLock},
       true,
       false,
       {TakenBy("the run lock", kMachine, std::string("a mutex owned by ") + kUser)}},
      {"a mutex that everybody may hold",
       elevated,
       {{kMachine, Everybody()}},
       {kUserLock},
       true,
       false,
       {TakenBy("the run lock", kMachine, "a mutex that S-1-1-0 may hold")}},
      {"a mutex without an access list",
       elevated,
       {{kMachine, NoDacl(kAdministratorsSid)}},
       {kUserLock},
       true,
       false,
       {TakenBy("the run lock", kMachine, "a mutex that anybody may hold")}},
      {"another user's mutex took this user's name",
       elevated,
       {{kUserLock, NoDacl(kOther)}},
       {kMachine},
       false,
       true,
       {TakenBy("this user's run lock", kUserLock, std::string("a mutex owned by ") + kOther)}},
      {"an event took this user's name",
       elevated,
       {{kUserLock, Event()}},
       {kMachine},
       false,
       true,
       {TakenBy("this user's run lock", kUserLock, "an object that is not a mutex")}},
      // No run of the tool makes such a descriptor: one that grants
      // Administrators nothing cannot even be waited on.
      {"the machine's may not be opened",
       elevated,
       {{kMachine,
         [] {
           Object o = Lock(kLocalSystemSid, State::kHeld);
           o.security.dacl.pop_back();
           return o;
         }()}},
       {kUserLock},
       true,
       false,
       {"cannot take the run lock; going on without it. Error 5."}},
      // An unelevated run cannot own the machine's lock, nor open one that
      // an administrator's run made; it takes its user's.
      {"unelevated, both free",
       unelevated,
       {},
       {kUserLock},
       true,
       false,
       {"cannot take the run lock; going on without it. Error 1307."}},
      {"unelevated, an elevated run made both",
       unelevated,
       {{kMachine, Lock(kAdministratorsSid, State::kFree)},
        {kUserLock, Lock(kAdministratorsSid, State::kFree, kUser)}},
       {kUserLock},
       true,
       false,
       {"cannot take the run lock; going on without it. Error 5."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    TestSystem& system = t_->system;
    system.token_groups = c.groups;
    system.named_objects = c.found;
    RunGuarded(t_->platform(), NotingRunner);

    std::vector<std::string> waited_on;
    for (const TestSystem::LockWait& wait : system.run_lock_waits) {
      EXPECT_EQ(kRunLockTimeoutMs, wait.timeout_ms);
      waited_on.push_back(wait.name);
    }
    EXPECT_EQ(c.waited_on, waited_on);
    EXPECT_EQ(c.user_lock, seen_.user_lock);
    EXPECT_EQ(c.machine_lock, seen_.machine_lock);
    EXPECT_FALSE(system.user_lock_held);
    EXPECT_FALSE(system.run_lock_held);
    // The whole work done all the same, and what holds the names left as
    // it was.
    EXPECT_TRUE(Registered());
    std::vector<std::string> output;
    for (const std::string& warning : c.warnings) output.push_back("qvnSetup: " + warning);
    EXPECT_EQ(output, system.debug_output);
    EXPECT_EQ(c.warnings, Warnings(Log()));
    EXPECT_EQ(c.found.size(), system.named_objects.size());
    for (const auto& [name, object] : c.found) {
      ASSERT_EQ(1u, system.named_objects.count(name)) << name;
      EXPECT_EQ(object.security.owner, system.named_objects[name].security.owner);
      EXPECT_EQ(object.state == State::kAbandoned ? State::kFree : object.state,
                system.named_objects[name].state);
    }
  }
}

// What a run makes its locks with: owned by Administrators where the token
// may set that, else (an unelevated run's own lock) by its user; every
// right to the system account and Administrators, and on a user's lock
// those of a wait to that user.
TEST_F(RunLockTest, ARunMakesItsLocksForTheAdministratorsSideAndItsUser) {
  const struct Case {
    const char* what;
    std::string user;
    std::vector<std::string> groups;
    std::string owner;
    bool machine_made;
  } cases[] = {
      {"an administrator's run", kUser, t_->system.token_groups, kAdministratorsSid, true},
      {"the system account's run",
       kLocalSystemSid,
       {kEveryone, "S-1-5-11", kAdministratorsSid},
       kAdministratorsSid,
       true},
      {"an unelevated run", kUser, {kEveryone, "S-1-5-11", "S-1-5-32-545"}, kUser, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    t_->system.token_user = c.user;
    t_->system.token_groups = c.groups;
    RunGuarded(t_->platform(), NotingRunner);
    const std::string user_lock = UserRunLockName(c.user);
    ASSERT_EQ(1u, seen_.objects.count(user_lock));
    const MutexSecurity& user = seen_.objects[user_lock].security;
    EXPECT_EQ(c.owner, user.owner);
    std::vector<MutexAccessEntry> expected = {{true, 0, kMutexAllAccess, kLocalSystemSid},
                                              {true, 0, kMutexAllAccess, kAdministratorsSid}};
    ASSERT_GE(user.dacl.size(), expected.size());
    if (!IsAdministratorsSide(c.user)) {
      expected.push_back({true, 0, kLockOpenRights, c.user});
    }
    ASSERT_EQ(expected.size(), user.dacl.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(expected[i].sid, user.dacl[i].sid);
      EXPECT_EQ(expected[i].mask, user.dacl[i].mask);
      EXPECT_TRUE(user.dacl[i].allow);
    }
    EXPECT_EQ(c.machine_made, seen_.objects.count(kMachine) == 1);
    if (c.machine_made) {
      const MutexSecurity& machine = seen_.objects[kMachine].security;
      EXPECT_EQ(kAdministratorsSid, machine.owner);
      ASSERT_EQ(2u, machine.dacl.size());
      EXPECT_EQ(kLocalSystemSid, machine.dacl[0].sid);
      EXPECT_EQ(kAdministratorsSid, machine.dacl[1].sid);
    }
    EXPECT_TRUE(t_->system.named_objects.empty()) << "a lock left behind";
  }
}

// A dry run names a lock not taken as the real run does, before any of the
// changes, and changes nothing.
TEST_F(RunLockTest, ADryRunNamesALockNotTaken) {
  t_->system.named_objects[kMachine] = NoDacl(kOther);
  t_->system.environment[kDryRunVariable] = "1";
  RunGuarded(t_->platform(), NotingRunner);
  EXPECT_FALSE(Registered());
  const std::string warning =
      TakenBy("the run lock", kMachine, std::string("a mutex owned by ") + kOther);
  EXPECT_EQ(std::vector<std::string>({warning}), Warnings(Log()));
  const std::vector<std::string> lines = LogLines(Log());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ("  warning: " + warning, lines[1]);
  EXPECT_FALSE(Changes(Log()).empty());
}

}  // namespace
}  // namespace qvn
