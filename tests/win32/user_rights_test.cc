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

// After <windows.h>, which it needs.
#include <sddl.h>

namespace qvn {
namespace {

// What the thread's token is now, as an operation would see it.
struct TokenSeen {
  bool present = false;
  bool administrators_deny_only = false;  // the group is there, for denying only
  bool administrators_enabled = false;
  std::vector<std::string> privileges;
};

std::vector<char> Query(HANDLE token, TOKEN_INFORMATION_CLASS information) {
  DWORD size = 0;
  GetTokenInformation(token, information, nullptr, 0, &size);
  std::vector<char> block(size);
  if (size == 0 || !GetTokenInformation(token, information, block.data(), size, &size))
    block.clear();
  return block;
}

TokenSeen Look(HANDLE token) {
  TokenSeen seen;
  seen.present = true;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                           0, 0, &administrators);
  const std::vector<char> groups_block = Query(token, TokenGroups);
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
  const std::vector<char> privileges_block = Query(token, TokenPrivileges);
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

TokenSeen ThreadToken() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return TokenSeen();
  ScopedHandle owned(token);
  return Look(token);
}

TEST(Win32UserRightsTest, TheThreadActsWithAStandardUsersTokenUntilLetGo) {
  Win32System system;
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
    const std::vector<char> block = Query(token, TokenGroups);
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

TEST(Win32UserRightsTest, AnImpersonationInsideAnotherLeavesTheThreadToTheOuterOne) {
  Win32System system;
  for (int round = 0; round < 2; ++round) {  // the thread's own token is asked for once
    std::unique_ptr<Impersonation> outer, inner;
    ASSERT_EQ(0, system.ActAsStandardUser(&outer));
    ASSERT_EQ(0, system.ActAsStandardUser(&inner));
    ASSERT_NE(nullptr, inner);
    EXPECT_TRUE(ThreadToken().administrators_deny_only);
    inner.reset();
    EXPECT_TRUE(ThreadToken().administrators_deny_only);
    outer.reset();
    EXPECT_FALSE(ThreadToken().present);
  }
}

// A file system that looks at the thread's token from inside each read.
class TokenProbe : public Win32FileSystem {
 public:
  Win32Error ReadWholeFile(const std::string& path, std::string* contents) override {
    seen.push_back(ThreadToken());
    return Win32FileSystem::ReadWholeFile(path, contents);
  }
  std::vector<TokenSeen> seen;
};

TEST(Win32UserRightsTest, AnOperationInAUsersFolderRunsWithThatToken) {
  Win32System system;
  TokenProbe probe;
  char temp[MAX_PATH];
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
  const std::string path = std::string(temp) + "qvn_user_rights.txt";
  {
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
  }
  UserFileSystem as_user(probe, system);
  std::string bytes;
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
                         VirtualStoreFolder(system).c_str()));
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
