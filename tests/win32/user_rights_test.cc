// The standard user's rights with the real token calls. Wine has them all,
// though it enforces no file rights: what shows is the token that the
// thread acts with, looked at from inside the operations themselves.
#include "base/user_rights.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/platform.h"
#include "platform/win32/user_token.h"
#include "platform/win32/windows.h"
#include "win32/token_query.h"

// After <windows.h>, which it needs.
#include <sddl.h>

namespace qvn {
namespace {

// What the thread's token is now, as an operation would see it.
struct TokenSeen {
  // Stays false when the thread has no token of its own, and then the other fields keep their
  // defaults and say nothing.
  bool present = false;
  bool administrators_deny_only = false;  // the group is there, for denying only
  bool administrators_enabled = false;
  // Names of the privileges the token lists, in the token's order, whether or not they are
  // enabled.
  std::vector<std::string> privileges;
};

TokenSeen Look(HANDLE token) {
  TokenSeen seen;
  seen.present = true;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                           0, 0, &administrators);
  const std::vector<char> groups_block = QueryTokenBlock(token, TokenGroups);
  if (!groups_block.empty()) {
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(groups_block.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
      if (!EqualSid(groups->Groups[i].Sid, administrators)) continue;
      const DWORD attributes = groups->Groups[i].Attributes;
      seen.administrators_deny_only = attributes & SE_GROUP_USE_FOR_DENY_ONLY;
      seen.administrators_enabled = attributes & SE_GROUP_ENABLED;
    }
  }
  FreeSid(administrators);
  const std::vector<char> privileges_block = QueryTokenBlock(token, TokenPrivileges);
  if (!privileges_block.empty()) {
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(privileges_block.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
      char name[64];
      DWORD size = sizeof name;
      LUID luid = privileges->Privileges[i].Luid;
      if (LookupPrivilegeNameA(nullptr, &luid, name, &size)) seen.privileges.push_back(name);
    }
  }
  return seen;
}

// A thread that is not impersonating has no token to open, so the failed call becomes the "not
// present" answer. TRUE has access checked against the process's identity, not against the
// restricted token being looked at.
TokenSeen ThreadToken() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return TokenSeen();
  ScopedHandle owned(token);
  return Look(token);
}

TEST(Win32UserRightsTest, TheThreadActsWithAStandardUsersTokenUntilLetGo) {
  Win32System system;
  // Starting without a thread token gives meaning to the later checks that it is gone again.
  ASSERT_FALSE(ThreadToken().present);
  HANDLE process = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process));
  ScopedHandle owned(process);
  const TokenSeen own = Look(process);
  // Wine's user is an administrator, as the tool's is when it runs elevated.
  ASSERT_TRUE(own.administrators_enabled);
  for (int round = 0; round < 2; ++round) {  // the token is made once and kept
    std::unique_ptr<Impersonation> acting;
    ASSERT_EQ(0, system.ActAsStandardUser(&acting));
    ASSERT_NE(nullptr, acting);
    const TokenSeen seen = ThreadToken();
    ASSERT_TRUE(seen.present);
    EXPECT_TRUE(seen.administrators_deny_only);
    EXPECT_FALSE(seen.administrators_enabled);
    // The whole list is compared, so one privilege too many fails as surely as a missing one.
    EXPECT_EQ(std::vector<std::string>({"SeChangeNotifyPrivilege"}), seen.privileges);
    acting.reset();
    EXPECT_FALSE(ThreadToken().present);
  }
}

// UAC's filtered token holds "Local account and member of Administrators
// group" (S-1-5-114) for denying only, as it does Administrators; "Local
// account" (S-1-5-113) and the groups every user has stay. Wine's token
// has neither of the two, and Wine cannot make a token with them
// (NtCreateToken is missing): there the rule is tried on the SIDs alone,
// and on Windows, where an elevated local administrator's token has both,
// the token the thread then acts with as well.
TEST(Win32UserRightsTest, TheLocalAdministratorAccountGroupIsDenyOnly) {
  const struct {
    const char* sid;
    bool filtered;
  } cases[] = {
      {"S-1-5-114", true},
      {"S-1-5-32-544", true},
      {"S-1-5-32-551", true},
      {"S-1-5-21-1-2-3-512", true},
      {"S-1-5-113", false},
      {"S-1-5-32-545", false},
      {"S-1-5-11", false},
      {"S-1-5-4", false},
      {"S-1-1-0", false},
      {"S-1-5-18", false},
      {"S-1-5-21-1-2-3-513", false},
      // The other built-in groups of administrators and operators: Power
      // Users, Account, Server and Print Operators, RAS Servers,
      // Pre-Windows 2000 Compatible Access, Network Configuration and
      // Cryptographic Operators.
      {"S-1-5-32-547", true},
      {"S-1-5-32-548", true},
      {"S-1-5-32-549", true},
      {"S-1-5-32-550", true},
      {"S-1-5-32-553", true},
      {"S-1-5-32-554", true},
      {"S-1-5-32-556", true},
      {"S-1-5-32-569", true},
      // A domain's Domain Controllers, Cert Publishers, Schema Admins,
      // Enterprise Admins, Group Policy Creator Owners, Read-only Domain
      // Controllers and Enterprise Read-only Domain Controllers.
      {"S-1-5-21-1-2-3-516", true},
      {"S-1-5-21-1-2-3-517", true},
      {"S-1-5-21-1-2-3-518", true},
      {"S-1-5-21-1-2-3-519", true},
      {"S-1-5-21-1-2-3-520", true},
      {"S-1-5-21-1-2-3-521", true},
      {"S-1-5-21-1-2-3-498", true},
      // What merely ends like one of them: Guests, Remote Desktop Users, a
      // domain's Administrator account, the same numbers under another
      // authority or at another depth.
      {"S-1-5-32-546", false},
      {"S-1-5-32-555", false},
      {"S-1-5-21-1-2-3-500", false},
      {"S-1-16-544", false},
      {"S-1-5-21-1-2-512", false},
      {"S-1-5-21-1-2-3-4-512", false},
      {"S-1-5-32-544-1", false},
      {"S-1-5-5-114", false},
  };
  for (const auto& c : cases) {
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidA(c.sid, &sid)) << c.sid;
    EXPECT_EQ(c.filtered, IsFilteredGroup(sid)) << c.sid;
    LocalFree(sid);
  }

  HANDLE process = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process));
  ScopedHandle owned(process);
  PSID local_admin = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidA("S-1-5-114", &local_admin));
  const auto attributes_of = [&](HANDLE token) -> std::optional<DWORD> {
    const std::vector<char> block = QueryTokenBlock(token, TokenGroups);
    if (block.empty()) return std::nullopt;
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(block.data());
    for (DWORD i = 0; i < groups->GroupCount; ++i)
      if (EqualSid(groups->Groups[i].Sid, local_admin)) return groups->Groups[i].Attributes;
    return std::nullopt;
  };
  const std::optional<DWORD> own = attributes_of(process);
  if (!own) {
    std::cout << "The process token holds no S-1-5-114 (Wine): only the rule was tried\n";
  } else {
    Win32System system;
    std::unique_ptr<Impersonation> acting;
    ASSERT_EQ(0, system.ActAsStandardUser(&acting));
    HANDLE thread = nullptr;
    ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &thread));
    ScopedHandle thread_owned(thread);
    const std::optional<DWORD> seen = attributes_of(thread);
    ASSERT_TRUE(seen.has_value());
    EXPECT_TRUE(*seen & SE_GROUP_USE_FOR_DENY_ONLY) << *seen;
    EXPECT_FALSE(*seen & SE_GROUP_ENABLED) << *seen;
  }
  LocalFree(local_admin);
}

// SIDs made of their text, freed at the end.
class Sids {
 public:
  Sids() = default;
  Sids(const Sids&) = delete;
  Sids& operator=(const Sids&) = delete;
  ~Sids() {
    for (PSID sid : sids_) LocalFree(sid);
  }
  PSID Make(const char* text) {
    PSID sid = nullptr;
    EXPECT_TRUE(ConvertStringSidToSidA(text, &sid)) << text;
    sids_.push_back(sid);
    return sid;
  }

 private:
  std::vector<PSID> sids_;
};

std::string SidString(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "?";
  const std::string result = text;
  LocalFree(text);
  return result;
}

// What is held for denying only, by the token's user and groups: in a run
// as the local system account the account too, since file rights grant it
// by its own SID; Wine runs no program as that account, so this is tried
// on the SIDs alone.
TEST(Win32UserRightsTest, TheGroupsToFilterAndTheSystemAccountAreDenyOnly) {
  const std::vector<const char*> groups = {"S-1-1-0",   "S-1-5-32-544", "S-1-5-11",
                                           "S-1-5-114", "S-1-5-113",    "S-1-5-21-1-2-3-512"};
  const struct {
    const char* user;
    std::vector<std::string> denied;
  } cases[] = {
      {"S-1-5-18", {"S-1-5-32-544", "S-1-5-114", "S-1-5-21-1-2-3-512", "S-1-5-18"}},
      {"S-1-5-21-1-2-3-1000", {"S-1-5-32-544", "S-1-5-114", "S-1-5-21-1-2-3-512"}},
      // Only the account itself, not what merely begins like it.
      {"S-1-5-18-1", {"S-1-5-32-544", "S-1-5-114", "S-1-5-21-1-2-3-512"}},
      {"S-1-5-19", {"S-1-5-32-544", "S-1-5-114", "S-1-5-21-1-2-3-512"}},
  };
  Sids sids;
  std::vector<char> block(sizeof(TOKEN_GROUPS) + groups.size() * sizeof(SID_AND_ATTRIBUTES));
  auto* token_groups = reinterpret_cast<TOKEN_GROUPS*>(block.data());
  token_groups->GroupCount = static_cast<DWORD>(groups.size());
  for (size_t i = 0; i < groups.size(); ++i)
    token_groups->Groups[i] = {sids.Make(groups[i]), SE_GROUP_ENABLED};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    std::vector<std::string> denied;
    for (const SID_AND_ATTRIBUTES& entry : DenyOnlySids(*token_groups, sids.Make(c.user))) {
      denied.push_back(SidString(entry.Sid));
      EXPECT_EQ(0u, entry.Attributes);
    }
    EXPECT_EQ(c.denied, denied);
  }
}

// From Vista on the token is given medium integrity where the run's own is
// higher, never raised where it is lower: Wine takes the call and keeps
// the level, so the rule is tried on the labels alone (and the call, on
// Wine's high level, below).
TEST(Win32UserRightsTest, OnlyALevelAboveMediumIsLowered) {
  const struct {
    const char* label;
    bool lowered;
  } cases[] = {
      {"S-1-16-16384", true},  // system
      {"S-1-16-12288", true},  // high: an elevated administrator's
      {"S-1-16-8448", true},   // medium plus
      {"S-1-16-8192", false},  // medium
      {"S-1-16-4096", false},  // low
      {"S-1-16-0", false},     // untrusted
  };
  Sids sids;
  for (const auto& c : cases)
    EXPECT_EQ(c.lowered, LowersToMediumIntegrity(sids.Make(c.label))) << c.label;
  // A label with no level at all (S-1-16), and one that is no SID.
  BYTE no_level[] = {SID_REVISION, 0, 0, 0, 0, 0, 0, 16};
  ASSERT_TRUE(IsValidSid(no_level));
  EXPECT_FALSE(LowersToMediumIntegrity(no_level));
  BYTE no_sid[] = {0, 1, 0, 0, 0, 0, 0, 16, 0, 0x40, 0, 0};
  EXPECT_FALSE(LowersToMediumIntegrity(no_sid));
}

TEST(Win32UserRightsTest, AnImpersonationInsideAnotherLeavesTheThreadToTheOuterOne) {
  Win32System system;
  for (int round = 0; round < 2; ++round) {  // the thread's own token is asked for once
    std::unique_ptr<Impersonation> outer, inner;
    ASSERT_EQ(0, system.ActAsStandardUser(&outer));
    ASSERT_EQ(0, system.ActAsStandardUser(&inner));
    ASSERT_NE(nullptr, inner);
    EXPECT_TRUE(ThreadToken().administrators_deny_only);
    // Ending the inner one must put the outer token back; simply dropping the thread's token here
    // would let the rest of the outer scope run with the process's full rights.
    inner.reset();
    EXPECT_TRUE(ThreadToken().administrators_deny_only);
    outer.reset();
    EXPECT_FALSE(ThreadToken().present);
  }
}

// A file system that looks at the thread's token from inside each read.
class TokenProbe : public Win32FileSystem {
 public:
  // Records the token before passing the read on, on the calling thread, so each entry shows the
  // rights that this very read had.
  Win32Error ReadWholeFile(const std::string& path, std::string* contents) override {
    seen.push_back(ThreadToken());
    return Win32FileSystem::ReadWholeFile(path, contents);
  }
  std::vector<TokenSeen> seen;
};

// Stand-ins for the system's calls (SystemCalls), answering as Windows may
// where Wine never does. Each notes here what it was asked.
struct CallsSeen {
  int thread_tokens_set = 0;
  int failing_from = 1;  // the first SetThreadToken that fails
  std::string integrity_asked;
} g_calls;

BOOL WINAPI FailingSetThreadToken(PHANDLE thread, HANDLE token) {
  if (++g_calls.thread_tokens_set < g_calls.failing_from) return SetThreadToken(thread, token);
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// As Windows does, without a word, where the process may not impersonate
// the token: the thread gets it at the identification level.
BOOL WINAPI IdentifyingSetThreadToken(PHANDLE thread, HANDLE token) {
  HANDLE identification = nullptr;
  if (!DuplicateTokenEx(token, TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr, SecurityIdentification,
                        TokenImpersonation, &identification))
    return FALSE;
  const ScopedHandle owned(identification);
  return SetThreadToken(thread, identification);
}

// A system that takes neither DISABLE_MAX_PRIVILEGE (as Wine) nor the list
// of privileges to drop: the token keeps every one.
BOOL WINAPI PrivilegeKeepingCreateRestrictedToken(HANDLE token, DWORD flags, DWORD deny_count,
                                                  PSID_AND_ATTRIBUTES deny, DWORD,
                                                  PLUID_AND_ATTRIBUTES, DWORD restrict_count,
                                                  PSID_AND_ATTRIBUTES restrict, PHANDLE made) {
  return CreateRestrictedToken(token, flags & ~DISABLE_MAX_PRIVILEGE, deny_count, deny, 0, nullptr,
                               restrict_count, restrict, made);
}

constexpr auto kTokenIntegrityLevel = static_cast<TOKEN_INFORMATION_CLASS>(25);

// Notes the integrity level asked for, which Wine would take and not set.
BOOL WINAPI NotingSetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS information,
                                      LPVOID data, DWORD size) {
  if (information == kTokenIntegrityLevel)
    g_calls.integrity_asked = SidString(static_cast<SID_AND_ATTRIBUTES*>(data)->Sid);
  return SetTokenInformation(token, information, data, size);
}

BOOL WINAPI RefusingSetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS information,
                                        LPVOID data, DWORD size) {
  if (information != kTokenIntegrityLevel)
    return SetTokenInformation(token, information, data, size);
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// A file of the temporary folder, removed at the end.
class TempFile {
 public:
  explicit TempFile(const char* name) {
    char temp[MAX_PATH];
    EXPECT_NE(0u, GetTempPathA(MAX_PATH, temp));
    path_ = std::string(temp) + name;
    ScopedHandle file(CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(file.valid());
  }
  ~TempFile() { DeleteFileA(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Where the system would leave the thread with more than a standard user's
// rights, or with a token that acts as nobody, the operation is not done:
// it fails with the system's answer, runs neither with the run's own
// rights nor with that token, and the thread is left with none. Each kind
// of run is told the first time and every time after: a failed
// SetThreadToken also after one that worked, since the level is asked
// only the first time.
TEST(Win32UserRightsTest, WhereTheSystemWouldLendTheRunsRightsNothingIsTouched) {
  const struct {
    const char* what;
    SystemCalls calls;
    int failing_from;  // for FailingSetThreadToken
    Win32Error expected;
  } cases[] = {
      {"SetThreadToken fails",
       {nullptr, nullptr, FailingSetThreadToken, nullptr},
       1,
       ERROR_ACCESS_DENIED},
      {"SetThreadToken fails after one that worked",
       {nullptr, nullptr, FailingSetThreadToken, nullptr},
       2,
       ERROR_ACCESS_DENIED},
      {"the thread is given an identification token",
       {nullptr, nullptr, IdentifyingSetThreadToken, nullptr},
       0,
       ERROR_BAD_IMPERSONATION_LEVEL},
      {"the made token keeps its privileges",
       {PrivilegeKeepingCreateRestrictedToken, nullptr, nullptr, nullptr},
       0,
       ERROR_PRIVILEGE_NOT_HELD},
      {"the integrity level is refused",
       {nullptr, RefusingSetTokenInformation, nullptr, nullptr},
       0,
       ERROR_INVALID_PARAMETER},
  };
  const TempFile file("qvn_user_rights_lent.txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The system's own calls where the case gives none.
    const SystemCalls real;
    SystemCalls calls = c.calls;
    if (!calls.create_restricted_token)
      calls.create_restricted_token = real.create_restricted_token;
    if (!calls.set_token_information) calls.set_token_information = real.set_token_information;
    if (!calls.set_thread_token) calls.set_thread_token = real.set_thread_token;
    if (!calls.create_mutex) calls.create_mutex = real.create_mutex;
    g_calls = CallsSeen();
    g_calls.failing_from = c.failing_from;
    Win32System system(calls);
    TokenProbe probe;
    UserFileSystem as_user(probe, system);
    std::string bytes;
    if (c.failing_from > 1) {
      EXPECT_EQ(0u, as_user.ReadWholeFile(file.path(), &bytes));
      ASSERT_EQ(1u, probe.seen.size());
      EXPECT_TRUE(probe.seen[0].administrators_deny_only);
    }
    const size_t seen_before = probe.seen.size();
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(c.expected, as_user.ReadWholeFile(file.path(), &bytes));
      EXPECT_EQ(seen_before, probe.seen.size());
      EXPECT_FALSE(ThreadToken().present);
      std::unique_ptr<Impersonation> acting;
      EXPECT_EQ(c.expected, system.ActAsStandardUser(&acting));
      EXPECT_EQ(nullptr, acting);
      EXPECT_FALSE(ThreadToken().present);
    }
  }
}

// Wine's token is at high integrity, as an elevated administrator's: the
// token is asked for medium (which Wine takes and does not set).
TEST(Win32UserRightsTest, TheTokenIsAskedForMediumIntegrity) {
  HANDLE process = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process));
  const ScopedHandle owned(process);
  const std::vector<char> label = QueryTokenBlock(process, kTokenIntegrityLevel);
  ASSERT_FALSE(label.empty()) << "the process token has no integrity level";
  ASSERT_EQ("S-1-16-12288",
            SidString(reinterpret_cast<const SID_AND_ATTRIBUTES*>(label.data())->Sid));
  SystemCalls calls;
  calls.set_token_information = NotingSetTokenInformation;
  g_calls = CallsSeen();
  Win32System system(calls);
  std::unique_ptr<Impersonation> acting;
  ASSERT_EQ(0u, system.ActAsStandardUser(&acting));
  EXPECT_EQ("S-1-16-8192", g_calls.integrity_asked);
}

TEST(Win32UserRightsTest, AnOperationInAUsersFolderRunsWithThatToken) {
  Win32System system;
  TokenProbe probe;
  char temp[MAX_PATH];
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
  const std::string path = std::string(temp) + "qvn_user_rights.txt";
  {
    // Opened with no sharing, so the handle must close at the end of this block before the reads
    // below can open the file.
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
  }
  UserFileSystem as_user(probe, system);
  std::string bytes;
  // The wrapped read comes first and fills seen[0]; the direct one fills seen[1] and shows that
  // the thread was let go afterwards.
  EXPECT_EQ(0, as_user.ReadWholeFile(path, &bytes));
  EXPECT_EQ(0, probe.ReadWholeFile(path, &bytes));
  ASSERT_EQ(2u, probe.seen.size());
  EXPECT_TRUE(probe.seen[0].present);
  EXPECT_TRUE(probe.seen[0].administrators_deny_only);
  EXPECT_FALSE(probe.seen[1].present);
  DeleteFileA(path.c_str());
}

TEST(Win32UserRightsTest, TheProfileFolderIsTheOneWindowsRecordsNotTheEnvironments) {
  Win32System system;
  char profile[MAX_PATH];
  ASSERT_NE(0u, GetEnvironmentVariableA("USERPROFILE", profile, MAX_PATH));
  const std::string recorded = profile;
  SetEnvironmentVariableA("USERPROFILE", "C:\\Elsewhere");
  SetEnvironmentVariableA("LOCALAPPDATA", "C:\\Elsewhere\\Local");
  EXPECT_EQ(0, lstrcmpiA(recorded.c_str(), system.UserProfileFolder().c_str()))
      << system.UserProfileFolder();
  EXPECT_EQ(0, lstrcmpiA((recorded + "\\AppData\\Local\\VirtualStore").c_str(),
                         TrustPolicy::ForTarget(system).virtual_store().c_str()));
  SetEnvironmentVariableA("USERPROFILE", recorded.c_str());
}

// What cannot be judged is the user's, with its operations refused; a
// folder that can is held for the work from the decision on.
TEST(Win32UserRightsTest, AFolderThatCannotBeJudgedCountsAsTheUsers) {
  Win32FileSystem files;
  const FolderDecision missing = files.DecideFolder("C:\\no such folder\\below");
  EXPECT_EQ(FolderKind::kUser, missing.kind);
  EXPECT_NE(0u, missing.refused);
  EXPECT_FALSE(missing.hold);
  std::string contents;
  EXPECT_NE(0u, files.ReadWholeFile("C:\\no such folder\\below\\x.ohc", &contents));
  // A folder of Wine's own user is that user's, and is held while the
  // decision lives: it cannot be renamed meanwhile.
  char temp[MAX_PATH];
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
  const std::string folder = std::string(temp) + "qvn-decided";
  RemoveDirectoryA((folder + ".moved").c_str());
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  {
    const FolderDecision decided = files.DecideFolder(folder);
    EXPECT_EQ(FolderKind::kUser, decided.kind);
    EXPECT_EQ(0u, decided.refused);
    EXPECT_TRUE(decided.hold);
    EXPECT_FALSE(MoveFileExA(folder.c_str(), (folder + ".moved").c_str(), 0));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  }
  EXPECT_TRUE(MoveFileExA(folder.c_str(), (folder + ".moved").c_str(), 0));
  RemoveDirectoryA((folder + ".moved").c_str());
}

}  // namespace
}  // namespace qvn
