// The run locks against the real object calls (run under Wine): which names
// a run takes for its lock by what another process left there, and what a
// run makes its locks with. Wine lets a process make an object with any
// owner it names, so the objects of other users and of the system account
// can be planted here; on Windows a user can make only himself the owner.
#include "platform/run_lock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/platform.h"
#include "platform/win32/run_lock_entry.h"
#include "platform/win32/security.h"
#include "platform/win32/windows.h"
#include "toolkit/named_object.h"

namespace qvn {
namespace {

// A run is a thread of its own, as a mutex belongs to the thread that took
// it; the objects planted here are this thread's.
struct LockAttempt {
  RunLockKind kind;
  Win32Error result = static_cast<Win32Error>(-1);
  RunLockFinding found;
};

DWORD WINAPI TryLock(void* param) {
  auto* attempt = static_cast<LockAttempt*>(param);
  Win32System system;
  std::unique_ptr<RunLock> lock;
  attempt->result = system.LockRun(attempt->kind, 0, &lock, &attempt->found);
  return 0;
}

// LockRun with a bound of 0 from another thread.
Win32Error LockFromAnotherThread(RunLockKind kind, RunLockFinding* found) {
  LockAttempt attempt{kind, static_cast<Win32Error>(-1), RunLockFinding()};
  HANDLE thread = CreateThread(nullptr, 0, TryLock, &attempt, 0, nullptr);
  if (!thread) return static_cast<Win32Error>(-2);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  *found = attempt.found;
  return attempt.result;
}

using toolkit::MutexDescriptor;
using toolkit::NamedObject;
using toolkit::ProcessUserSid;
using Kind = NamedObject::Kind;

// What the tool makes its locks with, and the entry its user's lock adds.
const char kLockSddl[] = "O:BAD:(A;;0x1f0001;;;SY)(A;;0x1f0001;;;BA)";
std::string UserEntry(const std::string& user) { return "(A;;0x120001;;;" + user + ")"; }

// Which names a run takes for its lock, by the descriptor of what another
// process holds there: the lock is waited for (here past a bound of 0),
// anything else given up at once, with what it is.
TEST(Win32RunLockTest, ALockNameIsTheLockOnlyWhereNobodyElseMayHoldIt) {
  const std::string user = ProcessUserSid();
  ASSERT_EQ(0u, user.find("S-1-5-21-")) << user;
  const std::string other = "S-1-5-21-1-2-3-1001";
  // More entries than the run reads a descriptor of (1 KB): no lock either.
  std::string long_list = "O:BAD:(A;;GA;;;BA)";
  for (int i = 0; i < 60; ++i) long_list += "(D;;GA;;;S-1-5-21-1-2-3-" + std::to_string(i) + ")";
  constexpr RunLockKind kMachine = RunLockKind::kMachine, kUser = RunLockKind::kUser;
  const struct Case {
    const char* what;
    RunLockKind kind;
    std::string sddl;
    bool event;
    Win32Error result;
    LockSquat squat;
    std::string sid;
  } cases[] = {
      {"another run's lock", kMachine, kLockSddl, false, kErrorWaitTimeout, LockSquat::kNone, ""},
      {"another run's lock of this user", kUser, kLockSddl + UserEntry(user), false,
       kErrorWaitTimeout, LockSquat::kNone, ""},
      // Made with the system account's default descriptor, which gives
      // Administrators read and wait: not made, opened.
      {"a system account's run", kMachine, "O:SYD:(A;;GA;;;SY)(A;;GRGX;;;BA)", false,
       kErrorWaitTimeout, LockSquat::kNone, ""},
      {"owned by Power Users", kMachine, "O:PUD:(A;;GA;;;BA)", false, kErrorWaitTimeout,
       LockSquat::kNone, ""},
      {"owned by TrustedInstaller", kMachine,
       "O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;;GA;;;BA)", false,
       kErrorWaitTimeout, LockSquat::kNone, ""},
      {"users may read it", kMachine, "O:BAD:(A;;GA;;;BA)(A;;GR;;;BU)", false, kErrorWaitTimeout,
       LockSquat::kNone, ""},
      {"an entry for objects below", kMachine, "O:BAD:(A;;GA;;;BA)(A;IO;GA;;;WD)", false,
       kErrorWaitTimeout, LockSquat::kNone, ""},
      {"CREATOR OWNER", kMachine, "O:BAD:(A;;GA;;;BA)(A;;GA;;;CO)", false, kErrorWaitTimeout,
       LockSquat::kNone, ""},
      {"CREATOR GROUP", kMachine, "O:BAD:(A;;GA;;;BA)(A;;GA;;;CG)", false, kErrorWaitTimeout,
       LockSquat::kNone, ""},
      // OWNER RIGHTS grants the owner, who is on the administrators' side.
      {"OWNER RIGHTS", kMachine, "O:BAD:(A;;GA;;;BA)(A;;GA;;;OW)", false, kErrorWaitTimeout,
       LockSquat::kNone, ""},
      {"another user denied everything", kMachine, "O:BAD:(D;;GA;;;" + other + ")(A;;GA;;;BA)",
       false, kErrorWaitTimeout, LockSquat::kNone, ""},
      {"this user's own unelevated run", kUser, "O:" + user + "D:(A;;GA;;;BA)" + UserEntry(user),
       false, kErrorWaitTimeout, LockSquat::kNone, ""},
      {"an event", kMachine, "O:BAD:(A;;GA;;;WD)", true, kErrorInvalidHandle, LockSquat::kNotAMutex,
       ""},
      {"an event under the user's name", kUser, "O:BAD:(A;;GA;;;WD)", true, kErrorInvalidHandle,
       LockSquat::kNotAMutex, ""},
      {"another user's", kMachine, "O:" + other + "D:NO_ACCESS_CONTROL", false, kErrorInvalidOwner,
       LockSquat::kForeignOwner, other},
      {"another user's, under this user's name", kUser,
       "O:" + other + "D:(A;;GA;;;BA)(A;;GA;;;" + other + ")", false, kErrorInvalidOwner,
       LockSquat::kForeignOwner, other},
      {"this user's, as the machine's", kMachine, "O:" + user + "D:(A;;GA;;;WD)", false,
       kErrorInvalidOwner, LockSquat::kForeignOwner, user},
      {"everybody may wait", kMachine, "O:BAD:(A;;GA;;;BA)(A;;0x100000;;;WD)", false,
       kErrorInvalidOwner, LockSquat::kOpenToOthers, "S-1-1-0"},
      {"users may wait (generic)", kMachine, "O:BAD:(A;;GA;;;BA)(A;;GX;;;BU)", false,
       kErrorInvalidOwner, LockSquat::kOpenToOthers, "S-1-5-32-545"},
      {"authenticated users may change it", kMachine, "O:BAD:(A;;GA;;;BA)(A;;WD;;;AU)", false,
       kErrorInvalidOwner, LockSquat::kOpenToOthers, "S-1-5-11"},
      {"no access list", kMachine, "O:BAD:NO_ACCESS_CONTROL", false, kErrorInvalidOwner,
       LockSquat::kOpenToOthers, ""},
      {"another user may wait on this user's", kUser,
       "O:BAD:(A;;GA;;;BA)" + UserEntry(user) + UserEntry(other), false, kErrorInvalidOwner,
       LockSquat::kOpenToOthers, other},
      {"a list too long to read", kMachine, long_list, false, ERROR_INSUFFICIENT_BUFFER,
       LockSquat::kNone, ""},
      // Everybody denied first: neither made nor opened.
      {"nobody may open it", kMachine, "O:BAD:(D;;GA;;;WD)(A;;GA;;;BA)", false, kErrorAccessDenied,
       LockSquat::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name =
        c.kind == kUser ? UserRunLockName(user) : std::string(kMachineRunLockName);
    const NamedObject planted(name, c.sddl, c.event ? Kind::kEvent : Kind::kHeldMutex);
    ASSERT_TRUE(planted.made());
    RunLockFinding found;
    EXPECT_EQ(c.result, LockFromAnotherThread(c.kind, &found));
    EXPECT_EQ(name, found.name);
    EXPECT_EQ(c.squat, found.squat);
    EXPECT_EQ(c.sid, found.sid);
  }
}

// An entry of a lock's list made byte by byte, of any kind: the header,
// the mask, what an object entry has before its SID (no GUIDs), and the
// SID of another user (S-1-5-21-1-2-3-1001). Wine keeps no object with
// the kinds it does not know, so these are read as the run reads what
// GetAce gives.
std::vector<DWORD> RawAce(BYTE type, BYTE flags, DWORD mask) {
  const bool object = type == ACCESS_ALLOWED_OBJECT_ACE_TYPE ||
                      type == ACCESS_DENIED_OBJECT_ACE_TYPE || type == 11 || type == 12;
  const DWORD kOther[] = {0x00000501, 0x05000000, 21, 1, 2, 3, 1001};
  std::vector<DWORD> ace = {0, mask};
  if (object) ace.push_back(0);  // no GUIDs
  ace.insert(ace.end(), std::begin(kOther), std::end(kOther));
  ACE_HEADER header = {type, flags, static_cast<WORD>(ace.size() * sizeof(DWORD))};
  memcpy(ace.data(), &header, sizeof header);
  return ace;
}

// Each kind of entry as the lock rules take it: an allowing or denying one
// by its mask and SID; every denying kind as denying, so that it makes no
// lock of what another entry opens; every other kind as granting all to
// somebody the run cannot name, so that such a name is no lock.
TEST(Win32RunLockTest, EveryKindOfEntryOfALocksListIsReadAsTheRulesTakeIt) {
  const std::string other = "S-1-5-21-1-2-3-1001";
  const struct {
    const char* what;
    BYTE type;
    bool allow;
    uint32_t mask;
    std::string sid;
    bool seizes;
  } cases[] = {
      {"allowing", ACCESS_ALLOWED_ACE_TYPE, true, SYNCHRONIZE, other, true},
      {"denying", ACCESS_DENIED_ACE_TYPE, false, SYNCHRONIZE, other, false},
      {"allowing an object", ACCESS_ALLOWED_OBJECT_ACE_TYPE, true, MUTEX_ALL_ACCESS, "", true},
      {"denying an object", ACCESS_DENIED_OBJECT_ACE_TYPE, false, MUTEX_ALL_ACCESS, "", false},
      {"allowing on a condition", 9, true, MUTEX_ALL_ACCESS, "", true},
      {"denying on a condition", 10, false, MUTEX_ALL_ACCESS, "", false},
      {"allowing an object on a condition", 11, true, MUTEX_ALL_ACCESS, "", true},
      {"denying an object on a condition", 12, false, MUTEX_ALL_ACCESS, "", false},
      {"of a kind that came later", 19, true, MUTEX_ALL_ACCESS, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<DWORD> ace = RawAce(c.type, CONTAINER_INHERIT_ACE, SYNCHRONIZE);
    const MutexAccessEntry entry = LockEntryOf(reinterpret_cast<const ACE_HEADER*>(ace.data()));
    EXPECT_EQ(c.allow, entry.allow);
    EXPECT_EQ(CONTAINER_INHERIT_ACE, entry.flags);
    EXPECT_EQ(c.mask, entry.mask);
    EXPECT_EQ(c.sid, entry.sid);
    EXPECT_EQ(c.seizes, LetsOthersSeize(entry, ""));
  }
}

// As CreateMutex answers a token that may not name Administrators the
// owner, an unelevated user's: nothing is made.
HANDLE WINAPI OwnerCheckingCreateMutex(LPSECURITY_ATTRIBUTES attributes, BOOL owned, LPCSTR name) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (attributes &&
      GetSecurityDescriptorOwner(attributes->lpSecurityDescriptor, &owner, &defaulted) &&
      SidText(owner) == kAdministratorsSid) {
    SetLastError(ERROR_INVALID_OWNER);
    return nullptr;
  }
  return CreateMutexA(attributes, owned, name);
}

// An unelevated user's run makes his own lock, owned by him, and cannot
// make the machine's: it does not make one owned by him in its place,
// which he could then hold, or change, for every later run.
TEST(Win32RunLockTest, AnUnelevatedRunMakesItsUsersLockAndNotTheMachines) {
  const std::string user = ProcessUserSid();
  SystemCalls calls;
  calls.create_mutex = OwnerCheckingCreateMutex;
  Win32System system(calls);
  {
    std::unique_ptr<RunLock> lock;
    RunLockFinding found;
    ASSERT_EQ(kErrorSuccess, system.LockRun(RunLockKind::kUser, 0, &lock, &found));
    EXPECT_NE(nullptr, lock);
    EXPECT_EQ("O:" + user + "D:(A;;0x1f0001;;;SY)(A;;0x1f0001;;;BA)" + UserEntry(user),
              MutexDescriptor(found.name));
  }
  std::unique_ptr<RunLock> lock;
  RunLockFinding found;
  EXPECT_EQ(kErrorInvalidOwner, system.LockRun(RunLockKind::kMachine, 0, &lock, &found));
  EXPECT_EQ(nullptr, lock);
  EXPECT_EQ(LockSquat::kNone, found.squat);
  EXPECT_FALSE(ScopedHandle(OpenMutexA(SYNCHRONIZE, FALSE, kMachineRunLockName)).valid());
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

// What a run makes its locks with, read back: owned by Administrators, all
// rights to the system account and Administrators, and on a user's lock
// the rights to wait on it to that user; a standard user's token may wait
// on his own lock only, and change neither.
TEST(Win32RunLockTest, ARunMakesItsLocksForTheAdministratorsSide) {
  const std::string user = ProcessUserSid();
  for (const RunLockKind kind : {RunLockKind::kMachine, RunLockKind::kUser}) {
    const bool user_lock = kind == RunLockKind::kUser;
    SCOPED_TRACE(user_lock ? "the user's" : "the machine's");
    Win32System system;
    std::unique_ptr<RunLock> lock;
    RunLockFinding found;
    ASSERT_EQ(kErrorSuccess, system.LockRun(kind, 0, &lock, &found));
    EXPECT_EQ(user_lock ? UserRunLockName(user) : std::string(kMachineRunLockName), found.name);
    EXPECT_EQ(kLockSddl + (user_lock ? UserEntry(user) : std::string()),
              MutexDescriptor(found.name));

    std::unique_ptr<Impersonation> acting;
    ASSERT_EQ(kErrorSuccess, system.ActAsStandardUser(&acting));
    const ScopedHandle wait(OpenMutexA(SYNCHRONIZE, FALSE, found.name.c_str()));
    const DWORD wait_error = GetLastError();
    const ScopedHandle change(OpenMutexA(WRITE_DAC, FALSE, found.name.c_str()));
    const DWORD change_error = GetLastError();
    acting.reset();
    EXPECT_EQ(user_lock, wait.valid());
    if (!user_lock) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), wait_error);
    }
    EXPECT_FALSE(change.valid());
    EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), change_error);
  }
}

}  // namespace
}  // namespace qvn
