// A standard user's rights for an elevated run: the token that the tool
// acts with where an unelevated user can change things, and the access
// check that tells such places (the user's profile folder, which the
// token's user names, is in profile_folder.cc). Everything here is in
// advapi32 and kernel32 of Windows 2000, but the integrity level, which is
// set only where the system reports one.
#include "platform/win32/user_token.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/folder_security.h"
#include "platform/win32/handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace {

// Token information classes and the label right that came with Vista,
// by their values: the headers for Windows 2000 have none of them.
constexpr int kTokenIntegrityLevel = 25;
constexpr DWORD kSeGroupIntegrity = 0x20;
constexpr DWORD kMediumIntegrityRid = 0x2000;

// What a group of the token is to UAC: the groups that its filtered token,
// the one a standard user of the machine gets, holds only to deny.
// BUILTIN (S-1-5-32-N): Administrators, Power Users, Account Operators,
// Server Operators, Print Operators, Backup Operators, RAS Servers,
// Pre-Windows 2000 Compatible Access, Network Configuration Operators and
// Cryptographic Operators.
constexpr DWORD kFilteredBuiltinRids[] = {544, 547, 548, 549, 550, 551, 553, 554, 556, 569};
// A domain's (S-1-5-21-A-B-C-N): Domain Admins, Domain Controllers, Cert
// Publishers, Schema Admins, Enterprise Admins, Group Policy Creator
// Owners, Read-only Domain Controllers and Enterprise Read-only Domain
// Controllers.
constexpr DWORD kFilteredDomainRids[] = {512, 516, 517, 518, 519, 520, 521, 498};
// NT AUTHORITY's own (S-1-5-N): Local account and member of Administrators
// group. Local account (113) is a standard user's too, and stays.
constexpr DWORD kFilteredNtRids[] = {114};

bool IsNtAuthority(PSID sid) {
  const SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  const SID_IDENTIFIER_AUTHORITY* authority = GetSidIdentifierAuthority(sid);
  return authority && memcmp(authority, &nt, sizeof nt) == 0;
}

}  // namespace

bool IsFilteredGroup(PSID sid) {
  if (!IsValidSid(sid) || !IsNtAuthority(sid)) return false;
  const UCHAR count = *GetSidSubAuthorityCount(sid);
  if (count == 0) return false;
  const DWORD first = *GetSidSubAuthority(sid, 0);
  const DWORD last = *GetSidSubAuthority(sid, count - 1);
  if (count == 1) {
    for (DWORD rid : kFilteredNtRids)
      if (first == rid) return true;
  }
  if (count == 2 && first == SECURITY_BUILTIN_DOMAIN_RID) {
    for (DWORD rid : kFilteredBuiltinRids)
      if (last == rid) return true;
  }
  if (count == 5 && first == SECURITY_NT_NON_UNIQUE) {
    for (DWORD rid : kFilteredDomainRids)
      if (last == rid) return true;
  }
  return false;
}

namespace {

bool IsLocalSystem(PSID sid) {
  return IsValidSid(sid) && IsNtAuthority(sid) && *GetSidSubAuthorityCount(sid) == 1 &&
         *GetSidSubAuthority(sid, 0) == SECURITY_LOCAL_SYSTEM_RID;
}

}  // namespace

std::vector<SID_AND_ATTRIBUTES> DenyOnlySids(const TOKEN_GROUPS& groups, PSID user) {
  std::vector<SID_AND_ATTRIBUTES> deny;
  // Sized once: the list never grows past the groups and the account.
  deny.reserve(groups.GroupCount + 1);
  for (DWORD i = 0; i < groups.GroupCount; ++i)
    if (IsFilteredGroup(groups.Groups[i].Sid)) deny.push_back({groups.Groups[i].Sid, 0});
  if (IsLocalSystem(user)) deny.push_back({user, 0});
  return deny;
}

bool LowersToMediumIntegrity(PSID label) {
  if (!IsValidSid(label)) return false;
  const UCHAR count = *GetSidSubAuthorityCount(label);
  return count > 0 && *GetSidSubAuthority(label, count - 1) > kMediumIntegrityRid;
}

// A token information block of any size; false with the error kept. Most
// blocks fit in the first buffer: asking the size first would be one more
// round trip to the wineserver under Wine, for each block.
bool QueryToken(HANDLE token, int information, std::vector<char>* block) {
  DWORD size = 1024;
  for (;;) {
    block->assign(size, '\0');
    DWORD needed = 0;
    if (GetTokenInformation(token, static_cast<TOKEN_INFORMATION_CLASS>(information), block->data(),
                            size, &needed))
      return true;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= size) return false;
    size = needed;
  }
}

namespace {

// Builds the impersonation token: see Rights::ActAsStandardUser.
// user: the process token's own user.
Win32Error BuildStandardUserToken(const SystemCalls& calls, PSID user, HANDLE* result) {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &opened))
    return LastError();
  ScopedHandle own(opened);

  std::vector<char> groups_block;
  if (!QueryToken(own.get(), TokenGroups, &groups_block)) return LastError();
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(groups_block.data());
  std::vector<SID_AND_ATTRIBUTES> deny = DenyOnlySids(*groups, user);
  const size_t denied = deny.size();

  // Every privilege but change-notify goes, named one by one as well as by
  // the flag, which Wine does not take.
  std::vector<char> privileges_block;
  if (!QueryToken(own.get(), TokenPrivileges, &privileges_block)) return LastError();
  const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(privileges_block.data());
  LUID change_notify;
  if (!LookupPrivilegeValueA(nullptr, "SeChangeNotifyPrivilege", &change_notify))
    return LastError();
  std::vector<LUID_AND_ATTRIBUTES> drop(privileges->PrivilegeCount + 1);
  size_t dropped = 0;
  for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
    const LUID luid = privileges->Privileges[i].Luid;
    if (luid.LowPart != change_notify.LowPart || luid.HighPart != change_notify.HighPart)
      drop[dropped++] = {luid, 0};
  }

  HANDLE restricted_handle = nullptr;
  if (!calls.create_restricted_token(own.get(), DISABLE_MAX_PRIVILEGE, static_cast<DWORD>(denied),
                                     denied ? deny.data() : nullptr, static_cast<DWORD>(dropped),
                                     dropped ? drop.data() : nullptr, 0, nullptr,
                                     &restricted_handle))
    return LastError();
  ScopedHandle restricted(restricted_handle);
  // What the token came out with, not what was asked for, is what counts.
  std::vector<char> left_block;
  if (!QueryToken(restricted.get(), TokenPrivileges, &left_block)) return LastError();
  const auto* left = reinterpret_cast<const TOKEN_PRIVILEGES*>(left_block.data());
  for (DWORD i = 0; i < left->PrivilegeCount; ++i) {
    const LUID luid = left->Privileges[i].Luid;
    if (luid.LowPart != change_notify.LowPart || luid.HighPart != change_notify.HighPart)
      return ERROR_PRIVILEGE_NOT_HELD;
  }
  HANDLE impersonation = nullptr;
  if (!DuplicateTokenEx(restricted.get(),
                        TOKEN_IMPERSONATE | TOKEN_QUERY | TOKEN_ADJUST_DEFAULT | TOKEN_DUPLICATE,
                        nullptr, SecurityImpersonation, TokenImpersonation, &impersonation))
    return LastError();
  ScopedHandle token(impersonation);

  // What the token makes is the user's own, not the administrators' that
  // it may no longer act as. Only the owner of new files hangs on it, no
  // right: where the system cannot set it (Wine), they keep the default.
  if (!IsLocalSystem(user)) {
    TOKEN_OWNER owner = {user};
    calls.set_token_information(token.get(), TokenOwner, &owner, sizeof owner);
  }

  // From Vista on: medium integrity, unless the tool runs lower already.
  std::vector<char> label_block;
  if (QueryToken(own.get(), kTokenIntegrityLevel, &label_block)) {
    const auto* label = reinterpret_cast<const SID_AND_ATTRIBUTES*>(label_block.data());
    if (LowersToMediumIntegrity(label->Sid)) {
      SID_IDENTIFIER_AUTHORITY mandatory = {{0, 0, 0, 0, 0, 16}};
      PSID medium = nullptr;
      if (!AllocateAndInitializeSid(&mandatory, 1, kMediumIntegrityRid, 0, 0, 0, 0, 0, 0, 0,
                                    &medium))
        return LastError();
      SID_AND_ATTRIBUTES wanted = {medium, kSeGroupIntegrity};
      const BOOL set = calls.set_token_information(
          token.get(), static_cast<TOKEN_INFORMATION_CLASS>(kTokenIntegrityLevel), &wanted,
          static_cast<DWORD>(sizeof wanted + GetLengthSid(medium)));
      const DWORD error = GetLastError();
      FreeSid(medium);
      if (!set) return static_cast<Win32Error>(error);
    }
  }
  *result = token.release();
  return ERROR_SUCCESS;
}

// The thread acts with the token until this goes away; then with the one it
// had before (none, as a rule: the process's own).
class Win32Impersonation : public Impersonation {
 public:
  Win32Impersonation(HANDLE previous, int* live) : previous_(previous), live_(live) { ++*live_; }
  ~Win32Impersonation() override {
    if (!SetThreadToken(nullptr, previous_.get())) RevertToSelf();
    --*live_;
  }

 private:
  ScopedHandle previous_;
  int* live_;
};

}  // namespace

Win32System::Win32System() : Win32System(SystemCalls()) {}
Win32System::Win32System(const SystemCalls& calls)
    : own_exports_(std::make_unique<const SystemExports>()),
      exports_(*own_exports_),
      calls_(calls) {}
Win32System::Win32System(const SystemExports& exports, const SystemCalls& calls)
    : exports_(exports), calls_(calls) {}
Win32System::~Win32System() = default;

Win32Error Win32System::OwnUser(PSID* user) {
  if (own_user_.empty()) {
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return LastError();
    const ScopedHandle own(opened);
    std::vector<char> block;
    if (!QueryToken(own.get(), TokenUser, &block)) return LastError();
    own_user_ = std::move(block);
  }
  *user = reinterpret_cast<const TOKEN_USER*>(own_user_.data())->User.Sid;
  return ERROR_SUCCESS;
}

Win32Error Win32System::StandardUserToken(HANDLE* token) {
  if (!token_built_) {
    HANDLE built = nullptr;
    PSID user = nullptr;
    token_error_ = OwnUser(&user);
    if (token_error_ == ERROR_SUCCESS) token_error_ = BuildStandardUserToken(calls_, user, &built);
    if (token_error_ == ERROR_SUCCESS) standard_user_token_.reset(built);
    token_built_ = true;
  }
  if (token_error_ != ERROR_SUCCESS) return token_error_;
  *token = standard_user_token_.get();
  return ERROR_SUCCESS;
}

Win32Error Win32System::ActAsStandardUser(std::unique_ptr<Impersonation>* acting) {
  acting->reset();
  HANDLE token = nullptr;
  const Win32Error built = StandardUserToken(&token);
  if (built != ERROR_SUCCESS) return built;
  // Inside one made here, which is still in place, the thread acts with
  // the token already: the outer one gives the thread its own back.
  if (impersonations_ > 0) {
    acting->reset(new Impersonation);
    return ERROR_SUCCESS;
  }
  // Nothing in the tool but this puts a token on its thread: once the
  // thread was seen to have none of its own, it has none whenever no
  // impersonation made here is in place, and asking again would be a
  // round trip to the wineserver under Wine for nothing.
  HANDLE previous = nullptr;
  if (!thread_seen_bare_) {
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &previous))
      previous = nullptr;
    thread_seen_bare_ = previous == nullptr;
  }
  auto impersonation = std::make_unique<Win32Impersonation>(previous, &impersonations_);
  if (!calls_.set_thread_token(nullptr, token)) return LastError();
  // Windows may put an identification token in place without a word where
  // it would not let this one be impersonated: nothing acts with that.
  // Whether it does hangs on the token and the process's own, which stay
  // the same for the run, so the first time tells for every later one.
  if (level_checked_) {
    *acting = std::move(impersonation);
    return ERROR_SUCCESS;
  }
  HANDLE now = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &now)) return LastError();
  ScopedHandle current(now);
  SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
  DWORD size = 0;
  if (!GetTokenInformation(current.get(), TokenImpersonationLevel, &level, sizeof level, &size))
    return LastError();
  if (level < SecurityImpersonation) return ERROR_BAD_IMPERSONATION_LEVEL;
  level_checked_ = true;
  *acting = std::move(impersonation);
  return ERROR_SUCCESS;
}

}  // namespace qvn
