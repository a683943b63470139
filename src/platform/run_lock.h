// The run locks by name, and when what holds a lock's name is the lock: the
// rules that the real platform and the test doubles share, over plain data
// (the Win32 layer reads an object's descriptor into a MutexSecurity, the
// doubles write one).
//
// A run takes the lock of the user whose settings it edits (the user of its
// process token), then the machine's. Either name can be taken by anybody
// first: any user may create an object in the global namespace (Windows
// asks for SeCreateGlobalPrivilege only to create file mappings and
// symbolic links there), so a name is the lock only where its object is a
// mutex that nobody off the administrators' side (and, for a user's lock,
// but that user) owns, or may hold or take over.
#ifndef QVN_PLATFORM_RUN_LOCK_H_
#define QVN_PLATFORM_RUN_LOCK_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/folder_trust.h"

namespace qvn {

// The machine's lock, in the global namespace so that runs in every session
// (a deployment service, another user's installer) meet on it.
constexpr char kMachineRunLockName[] = "Global\\qvnSetup.{77b28791-53b0-466a-84a5-3130d7ee7637}";

// A user's lock: the machine's name, a dot and the user's SID.
inline std::string UserRunLockName(const std::string& user_sid) {
  return std::string(kMachineRunLockName) + "." + user_sid;
}

constexpr char kLocalSystemSid[] = "S-1-5-18";
constexpr char kAdministratorsSid[] = "S-1-5-32-544";

// Mutex rights by the values Windows gives them.
constexpr uint32_t kMutexModifyState = 0x1;       // MUTEX_MODIFY_STATE: ReleaseMutex
constexpr uint32_t kMutexDelete = 0x10000;        // DELETE
constexpr uint32_t kMutexReadControl = 0x20000;   // READ_CONTROL
constexpr uint32_t kMutexWriteDac = 0x40000;      // WRITE_DAC
constexpr uint32_t kMutexWriteOwner = 0x80000;    // WRITE_OWNER
constexpr uint32_t kMutexSynchronize = 0x100000;  // SYNCHRONIZE: wait, and so hold
constexpr uint32_t kMutexAllAccess = 0x1F0001;    // MUTEX_ALL_ACCESS
// What a run opens a lock it may not create with: enough to wait, to let
// go and to read who owns it.
constexpr uint32_t kLockOpenRights = kMutexSynchronize | kMutexModifyState | kMutexReadControl;
// The rights with which a holder could keep every run waiting: holding it
// (waiting is taking), or changing its descriptor to give himself that, or
// taking its name away (DELETE makes a named object temporary) so that the
// next run makes a second lock beside it.
constexpr uint32_t kLockSeizingRights =
    kMutexSynchronize | kMutexWriteDac | kMutexWriteOwner | kMutexDelete;

// What the generic rights stand for on a mutex, as Windows maps them.
constexpr GenericMapping kMutexGenericMapping = {
    kMutexReadControl | kMutexModifyState, kMutexReadControl, kMutexReadControl | kMutexSynchronize,
    kMutexAllAccess};

// The mutex rights that the generic rights in mask stand for.
inline uint32_t MapGenericMutexRights(uint32_t mask) {
  return MapGenericRights(mask, kMutexGenericMapping);
}

// A mutex's descriptor, as a folder's is read (platform/folder_trust.h):
// an entry of a kind that may allow but is not an allowing one (a callback
// or object entry) is an allowing one with no SID, a user the tool cannot
// name.
using MutexAccessEntry = AccessEntry;
using MutexSecurity = SecurityInfo;

// What holds a run lock's name, where it is not the lock.
enum class LockSquat {
  kNone,          // the lock
  kNotAMutex,     // an event, a semaphore or the like took the name
  kForeignOwner,  // a mutex that somebody else owns (or that names no owner)
  kOpenToOthers,  // a mutex that lets somebody else hold it or take it over
};

// Whether sid is on the side that may own user's lock (user empty: the
// machine's), and hold it or change it: the administrators' side, and for
// a user's lock that user.
inline bool IsLockSide(const std::string& sid, const std::string& user) {
  return IsAdministratorsSide(sid) || (!user.empty() && sid == user);
}

// Whether an entry of the access list of user's lock lets somebody off
// that side hold the mutex or take it over: an allowing entry (not
// inherit-only) that gives kLockSeizingRights to another SID, or to none
// that the tool can read. Denying entries are not looked at: they never
// make a lock of what another entry opens. CREATOR OWNER and CREATOR GROUP
// entries give nothing on the object itself, and OWNER RIGHTS ones give
// the owner, who is looked at apart (GranteeOnObject).
inline bool LetsOthersSeize(const MutexAccessEntry& entry, const std::string& user) {
  return GranteeOnObject(entry) == Grantee::kSid &&
         (MapGenericMutexRights(entry.mask) & kLockSeizingRights) != 0 &&
         !IsLockSide(entry.sid, user);
}

// Whether a mutex with this descriptor is user's lock (user empty: the
// machine's), and if not, *sid: the owner off that side (empty where it
// names none), or the SID that an entry lets seize it (LetsOthersSeize; ""
// for a NULL DACL, which lets everybody).
inline LockSquat JudgeLockMutex(const MutexSecurity& found, const std::string& user,
                                std::string* sid) {
  sid->clear();
  if (!IsLockSide(found.owner, user)) {
    *sid = found.owner;
    return LockSquat::kForeignOwner;
  }
  if (!found.has_dacl) return LockSquat::kOpenToOthers;
  for (const MutexAccessEntry& entry : found.dacl) {
    if (!LetsOthersSeize(entry, user)) continue;
    *sid = entry.sid;
    return LockSquat::kOpenToOthers;
  }
  return LockSquat::kNone;
}

}  // namespace qvn

#endif  // QVN_PLATFORM_RUN_LOCK_H_
