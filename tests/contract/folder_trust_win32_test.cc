// The descriptor table of folder_trust_cases.h through Windows' own calls
// under Wine: each SDDL text made a descriptor by advapi32's converter (of
// Windows 2000), read back by the Win32 layer (SecurityInfoOf), classified,
// and checked against the run's real restricted token (AccessCheck); and a
// few real folders, whose descriptors Wine derives from their Unix owner
// and mode, read through a handle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "folder_trust_cases.h"
#include "platform/folder_trust.h"
#include "platform/win32/folder_security.h"
#include "platform/win32/handle.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"
#include "testing/sddl.h"
#include "toolkit/unix_side.h"
#include "win32/token_query.h"

// After windows.h, which it needs.
#include <sddl.h>

namespace qvn {
namespace {

constexpr char kNullDacl[] = "D:NO_ACCESS_CONTROL";

// A descriptor as Windows makes it of SDDL text. Wine 8's converter makes
// an empty DACL of NO_ACCESS_CONTROL, which Microsoft documents as a NULL
// one (SE_DACL_PRESENT, no list): that one is given its NULL DACL by hand,
// as the converter of Windows makes it.
class Descriptor {
 public:
  explicit Descriptor(const std::string& sddl) {
    const size_t null_dacl = sddl.find(kNullDacl);
    const std::string text =
        null_dacl == std::string::npos ? sddl : sddl.substr(0, null_dacl) + "D:";
    PSECURITY_DESCRIPTOR made = nullptr;
    ULONG size = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(text.c_str(), SDDL_REVISION_1, &made,
                                                              &size)) {
      ADD_FAILURE() << "the converter refuses " << text << ": " << GetLastError();
      return;
    }
    converted_.reset(made);
    if (null_dacl == std::string::npos) return;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    EXPECT_TRUE(InitializeSecurityDescriptor(&absolute_, SECURITY_DESCRIPTOR_REVISION));
    EXPECT_TRUE(GetSecurityDescriptorOwner(made, &owner, &defaulted));
    EXPECT_TRUE(SetSecurityDescriptorOwner(&absolute_, owner, FALSE));
    EXPECT_TRUE(SetSecurityDescriptorDacl(&absolute_, TRUE, nullptr, FALSE));
    use_absolute_ = true;
  }
  const void* get() const {
    return use_absolute_ ? static_cast<const void*>(&absolute_) : converted_.get();
  }

 private:
  struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
  };
  std::unique_ptr<void, LocalFreer> converted_;
  SECURITY_DESCRIPTOR absolute_ = {};
  bool use_absolute_ = false;
};

SecurityInfo Parsed(const std::string& sddl) {
  SecurityInfo info;
  EXPECT_TRUE(ParseSddl(sddl, &info)) << sddl;
  return info;
}

SecurityInfo ReadBack(const std::string& sddl) {
  const Descriptor descriptor(sddl);
  SecurityInfo info;
  EXPECT_EQ(0u, SecurityInfoOf(descriptor.get(), &info)) << sddl;
  return info;
}

void ExpectSame(const SecurityInfo& expected, const SecurityInfo& read) {
  EXPECT_EQ(expected.owner, read.owner);
  EXPECT_EQ(expected.has_dacl, read.has_dacl);
  ASSERT_EQ(expected.dacl.size(), read.dacl.size());
  for (size_t i = 0; i < expected.dacl.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(expected.dacl[i].allow, read.dacl[i].allow);
    EXPECT_EQ(expected.dacl[i].flags, read.dacl[i].flags);
    EXPECT_EQ(expected.dacl[i].mask, read.dacl[i].mask);
    EXPECT_EQ(expected.dacl[i].sid, read.dacl[i].sid);
  }
}

// The token the run acts with where a user can change things, by its SIDs,
// as the thread has it while it acts with it.
TokenModel RestrictedTokenModel(Win32System& system) {
  TokenModel model;
  std::unique_ptr<Impersonation> acting;
  EXPECT_EQ(0u, system.ActAsStandardUser(&acting));
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    ADD_FAILURE() << "no thread token: " << GetLastError();
    return model;
  }
  ScopedHandle owned(token);
  const std::vector<char> user_block = QueryTokenBlock(token, TokenUser);
  const std::vector<char> groups_block = QueryTokenBlock(token, TokenGroups);
  if (user_block.empty() || groups_block.empty()) {
    ADD_FAILURE() << "the token's SIDs cannot be read";
    return model;
  }
  const SID_AND_ATTRIBUTES& user = reinterpret_cast<const TOKEN_USER*>(user_block.data())->User;
  model.user = SidText(user.Sid);
  if (user.Attributes & SE_GROUP_USE_FOR_DENY_ONLY) model.deny_only.push_back(model.user);
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(groups_block.data());
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    const DWORD attributes = groups->Groups[i].Attributes;
    if (attributes & SE_GROUP_USE_FOR_DENY_ONLY)
      model.deny_only.push_back(SidText(groups->Groups[i].Sid));
    else if (attributes & SE_GROUP_ENABLED)
      model.enabled_groups.push_back(SidText(groups->Groups[i].Sid));
  }
  return model;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(Win32FolderTrustTest, WindowsDescriptorsReadBackAsTheirTextAndAreWhoseTheTableSays) {
  for (const FolderCase& folder : kFolderCases) {
    SCOPED_TRACE(folder.name);
    const SecurityInfo read = ReadBack(folder.sddl);
    ExpectSame(Parsed(folder.sddl), read);
    EXPECT_EQ(folder.kind, ClassifyFolder(read));
  }
}

TEST(Win32FolderTrustTest, TheRealRestrictedTokenIsGrantedWhatTheTableSays) {
  // Wine's user is an administrator with Everyone, INTERACTIVE,
  // Authenticated Users and Users, as an elevated one's token has: the
  // table's first kind of run.
  Win32System system;
  for (const FolderCase& folder : kFolderCases) {
    SCOPED_TRACE(folder.name);
    EXPECT_EQ(folder.granted[0] == '+',
              system.StandardUserIsGranted(ReadBack(folder.sddl), kEditRights));
  }
}

// Where Wine 8 is more lenient than Windows, the double follows
// Microsoft's documentation: Wine grants an owner every standard right
// (DELETE and WRITE_OWNER as well, where Windows grants READ_CONTROL and
// WRITE_DAC), and it knows no OWNER RIGHTS (Vista on), whose entries
// neither grant the owner more there nor take his implicit rights.
bool WineIsMoreLenient(const SecurityInfo& info, const TokenModel& token, uint32_t right) {
  if (info.owner != token.user) return false;
  for (const AccessEntry& entry : info.dacl)
    if (entry.sid == kOwnerRightsSid) return true;
  return (MapGenericFileRights(right) & (kDelete | kWriteOwner)) != 0;
}

TEST(Win32FolderTrustTest, TheDoubleOfTheAccessCheckAgreesWithTheRealOneRightByRight) {
  Win32System system;
  const TokenModel token = RestrictedTokenModel(system);
  ASSERT_FALSE(token.user.empty());
  // The table's user made the token's own, so that the owner's rights and
  // OWNER RIGHTS are checked as well.
  std::vector<uint32_t> rights = {kEditRights, kGenericWrite, kGenericAll};
  for (uint32_t right = 1; right <= kSynchronize; right <<= 1)
    if (right & kFileAllAccess) rights.push_back(right);
  for (const FolderCase& folder : kFolderCases) {
    const std::string sddl = Replaced(folder.sddl, kStandardUserAccount, token.user);
    SCOPED_TRACE(sddl);
    const SecurityInfo info = ReadBack(sddl);
    for (uint32_t right : rights) {
      if (WineIsMoreLenient(info, token, right)) continue;
      const uint32_t wanted = MapGenericFileRights(right);
      EXPECT_EQ(GrantedAccess(info, token, right) == wanted,
                system.StandardUserIsGranted(info, right))
          << "rights " << std::hex << right;
    }
  }
}

// An ACE of a given type, made byte by byte: the header, the mask, what an
// object ACE has before its SID (no GUIDs), a SID (Everyone), and what
// follows for a type that carries more.
std::vector<char> RawAce(BYTE type, DWORD mask, bool object, const std::vector<char>& tail) {
  static const BYTE kEveryone[] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  std::vector<char> ace(object ? 12 : 8);
  ace.insert(ace.end(), std::begin(kEveryone), std::end(kEveryone));
  ace.insert(ace.end(), tail.begin(), tail.end());
  ace.resize((ace.size() + 3) / 4 * 4);
  ACE_HEADER header = {type, 0, static_cast<WORD>(ace.size())};
  memcpy(ace.data(), &header, sizeof header);
  memcpy(ace.data() + 4, &mask, sizeof mask);
  return ace;
}

SecurityInfo WithAces(const std::vector<std::vector<char>>& aces) {
  std::vector<DWORD> acl_buffer(64);
  PACL acl = reinterpret_cast<PACL>(acl_buffer.data());
  EXPECT_TRUE(InitializeAcl(acl, sizeof(DWORD) * acl_buffer.size(), ACL_REVISION_DS));
  for (const std::vector<char>& ace : aces)
    EXPECT_TRUE(AddAce(acl, ACL_REVISION_DS, MAXDWORD, const_cast<char*>(ace.data()),
                       static_cast<DWORD>(ace.size())))
        << GetLastError();
  const Descriptor owner("O:BA");
  PSID sid = nullptr;
  BOOL defaulted = FALSE;
  EXPECT_TRUE(GetSecurityDescriptorOwner(const_cast<void*>(owner.get()), &sid, &defaulted));
  SECURITY_DESCRIPTOR descriptor;
  EXPECT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  EXPECT_TRUE(SetSecurityDescriptorOwner(&descriptor, sid, FALSE));
  EXPECT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE));
  SecurityInfo info;
  EXPECT_EQ(0u, SecurityInfoOf(&descriptor, &info));
  return info;
}

TEST(Win32FolderTrustTest, AnEntryOfAnotherKindCountsAsGrantingAUserAll) {
  // The conditional forms (callback ACEs, from Windows 7 on) are read as
  // their plain ones: what their condition says is not looked at.
  const std::vector<char> condition = {'a', 'r', 't', 'x', 0, 0, 0, 0};
  SecurityInfo info = WithAces({RawAce(9, FILE_GENERIC_READ, false, condition)});
  ASSERT_EQ(1u, info.dacl.size());
  EXPECT_TRUE(info.dacl[0].allow);
  EXPECT_EQ("S-1-1-0", info.dacl[0].sid);
  EXPECT_EQ(kFileGenericRead, info.dacl[0].mask);
  EXPECT_EQ(FolderKind::kAdministrators, ClassifyFolder(info));
  info = WithAces({RawAce(10, FILE_ALL_ACCESS, false, condition)});
  ASSERT_EQ(1u, info.dacl.size());
  EXPECT_FALSE(info.dacl[0].allow);
  EXPECT_EQ("S-1-1-0", info.dacl[0].sid);
  // An object ACE (whose SID sits behind GUIDs) granting only to read: it
  // is not read, and is taken as the most it could grant.
  info = WithAces({RawAce(ACCESS_ALLOWED_OBJECT_ACE_TYPE, FILE_GENERIC_READ, true, {})});
  ASSERT_EQ(1u, info.dacl.size());
  EXPECT_TRUE(info.dacl[0].allow);
  EXPECT_EQ("", info.dacl[0].sid);
  EXPECT_EQ(kGenericAll, info.dacl[0].mask);
  EXPECT_EQ(FolderKind::kUser, ClassifyFolder(info));
  // The access check grants no token anything by it.
  Win32System system;
  EXPECT_FALSE(system.StandardUserIsGranted(info, kFileListDirectory));
}

// What the real access check is given (CheckedDescriptor), read back: the
// folder's descriptor with each entry's rights mapped for files, as Windows
// keeps them on an object, since its check maps none (Wine's maps them,
// and so grants the same either way); the NULL SID for an owner not named;
// an entry whose grantee cannot be named left out rather than failing the
// check.
TEST(Win32FolderTrustTest, TheDescriptorCheckedIsTheFoldersWithItsRightsMapped) {
  SecurityInfo unnamed = Parsed("O:BAD:(A;;0x1301bf;;;AU)");
  unnamed.dacl.insert(unnamed.dacl.begin(), AccessEntry{true, 0, kGenericAll, ""});
  const struct {
    const char* what;
    SecurityInfo info;
    const char* checked;
  } cases[] = {
      {"generic rights", Parsed("O:BAD:(A;OICIIO;GA;;;AU)(A;;GWGR;;;BU)(D;;GX;;;WD)"),
       "O:BAD:(A;OICIIO;0x1f01ff;;;AU)(A;;0x12019f;;;BU)(D;;0x1200a0;;;WD)"},
      {"rights that are no generic ones", Parsed("O:BAD:(A;CI;0x1301bf;;;AU)(D;;SD;;;WD)"),
       "O:BAD:(A;CI;0x1301bf;;;AU)(D;;SD;;;WD)"},
      {"no owner named", Parsed("D:(A;;FA;;;AU)"), "O:S-1-0-0D:(A;;FA;;;AU)"},
      {"a NULL DACL", Parsed("O:S-1-5-21-1-2-3-1001D:NO_ACCESS_CONTROL"),
       "O:S-1-5-21-1-2-3-1001D:NO_ACCESS_CONTROL"},
      {"an entry whose grantee cannot be named", unnamed, "O:BAD:(A;;0x1301bf;;;AU)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CheckedDescriptor descriptor;
    ASSERT_EQ(0u, descriptor.Build(c.info));
    SecurityInfo read;
    ASSERT_EQ(0u, SecurityInfoOf(descriptor.get(), &read));
    ExpectSame(Parsed(c.checked), read);
  }
  // The rest of that folder still grants what it grants.
  Win32System system;
  EXPECT_TRUE(system.StandardUserIsGranted(unnamed, kEditRights));
}

TEST(Win32FolderTrustTest, WhatIsNoDescriptorIsRefused) {
  std::vector<char> garbage(64, '\x7f');
  SecurityInfo info;
  info.owner = "S-1-1-0";
  EXPECT_EQ(static_cast<Win32Error>(ERROR_INVALID_SECURITY_DESCR),
            SecurityInfoOf(garbage.data(), &info));
  EXPECT_TRUE(info.owner.empty());
  std::vector<char> descriptor;
  EXPECT_EQ(static_cast<Win32Error>(ERROR_INVALID_HANDLE),
            ReadHandleSecurity(nullptr, &descriptor));
  EXPECT_TRUE(descriptor.empty());
  // An allowing entry whose SID runs past the entry's end (into the zeros
  // after it, which would read as S-1-0-0): what follows it in the list is
  // no part of it.
  std::vector<char> cut = RawAce(ACCESS_ALLOWED_ACE_TYPE, FILE_ALL_ACCESS, false, {});
  cut.resize(12);
  reinterpret_cast<ACE_HEADER*>(cut.data())->AceSize = 12;
  std::vector<DWORD> acl_buffer(64);
  PACL acl = reinterpret_cast<PACL>(acl_buffer.data());
  ASSERT_TRUE(InitializeAcl(acl, sizeof(DWORD) * acl_buffer.size(), ACL_REVISION));
  ASSERT_TRUE(AddAce(acl, ACL_REVISION, MAXDWORD, cut.data(), static_cast<DWORD>(cut.size())));
  SECURITY_DESCRIPTOR cut_descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&cut_descriptor, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&cut_descriptor, TRUE, acl, FALSE));
  EXPECT_EQ(static_cast<Win32Error>(ERROR_INVALID_ACL), SecurityInfoOf(&cut_descriptor, &info));
  EXPECT_TRUE(info.dacl.empty());
}

TEST(Win32FolderTrustTest, SidsReadAsWindowsWritesThem) {
  for (const char* text :
       {"S-1-5-18", "S-1-1-0", "S-1-3-4", "S-1-0-0", "S-1-5-21-1-2-3-4294967295",
        "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", "S-1-16-8192"}) {
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidA(text, &sid)) << text;
    EXPECT_EQ(text, SidText(sid));
    LocalFree(sid);
  }
  // An authority past 32 bits, in hexadecimal (which Wine 8's converter
  // does not read: this one is made by hand).
  SID_IDENTIFIER_AUTHORITY wide = {{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc}};
  PSID sid = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&wide, 1, 1, 0, 0, 0, 0, 0, 0, 0, &sid));
  EXPECT_EQ("S-1-0x123456789ABC-1", SidText(sid));
  FreeSid(sid);
}

// A folder of the temporary folder, made for a test and removed after it,
// set up on the Unix side as the test asks.
class RealFolder {
 public:
  RealFolder(const std::string& name, const std::string& unix_setup) {
    char temp[MAX_PATH];
    EXPECT_NE(0u, GetTempPathA(MAX_PATH, temp));
    path_ = std::string(temp) + name;
    RemoveIt();
    EXPECT_TRUE(CreateDirectoryA(path_.c_str(), nullptr)) << path_;
    unix_path_ = toolkit::UnixPath(path_);
    if (!unix_setup.empty()) {
      EXPECT_EQ(0, toolkit::RunUnix(Replaced(unix_setup, "DIR", "'" + unix_path_ + "'")));
    }
  }
  ~RealFolder() { RemoveIt(); }

  // What Wine says of it, read through a handle as the run reads it.
  SecurityInfo Security() const {
    SecurityInfo info;
    ScopedHandle folder(CreateFileA(path_.c_str(), READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    EXPECT_TRUE(folder.valid()) << path_ << ": " << GetLastError();
    std::vector<char> descriptor;
    EXPECT_EQ(0u, ReadHandleSecurity(folder.get(), &descriptor));
    EXPECT_EQ(0u, SecurityInfoOf(descriptor.data(), &info));
    return info;
  }

 private:
  void RemoveIt() {
    const std::string unix_path = toolkit::UnixPath(path_);
    if (!unix_path.empty()) toolkit::RunUnix("rm -rf '" + unix_path + "'");
  }
  std::string path_, unix_path_;
};

// Wine makes a file's descriptor of its Unix owner and mode. Its owner is
// Wine's user (S-1-5-21-0-0-0-1000 in a prefix of Wine 8) where the Unix
// owner is the one Wine runs as, and Anonymous Logon (S-1-5-7) for any
// other, with these entries, all OICI:
//   the local system account (S-1-5-18): FILE_ALL_ACCESS, always;
//   the owner: FILE_ALL_ACCESS from rwx of the owner's bits (a 7);
//   Everyone: of the others' bits, r-x 0x1200a9, rwx 0x1301ff.
// The group's bits give no entry. Seen with Wine 8.0 (GetKernelObjectSecurity
// on a folder opened with FILE_FLAG_BACKUP_SEMANTICS and READ_CONTROL, by
// a process of root's):
//   made by Wine's process:     O:S-1-5-21-0-0-0-1000 (A;OICI;FA;;;SY)
//                               (A;OICI;FA;;;S-1-5-21-0-0-0-1000)(A;OICI;0x1200a9;;;WD)
//   chown nobody, chmod 755:    O:AN (A;OICI;FA;;;SY)(A;OICI;FA;;;AN)(A;OICI;0x1200a9;;;WD)
//   chown nobody, chmod 777:    O:AN (A;OICI;FA;;;SY)(A;OICI;FA;;;AN)(A;OICI;0x1301ff;;;WD)
// Anonymous Logon is not on the administrators' side, so every folder
// Wine shows is a user's: another Unix user's folder is one in which the
// run's restricted token may do nothing, where the run acts with its own
// rights (through the handles it holds); Wine has no folder that is the
// administrators' by its descriptor.
TEST(Win32FolderTrustTest, RealFoldersAreWhoseTheirUnixOwnerAndModeMakeThem) {
  ASSERT_EQ(0, toolkit::RunUnix("test \"$(id -u)\" -eq 0"))
      << "needs root: the folders are given to the Unix user nobody (chown)";
  Win32System system;
  const TokenModel token = RestrictedTokenModel(system);
  ASSERT_FALSE(token.user.empty());
  struct Case {
    const char* name;
    const char* unix_setup;
    const char* sddl;  // USER: the Wine user
    bool granted;
  } const cases[] = {
      {"qvn_trust_own", "", "O:USERD:(A;OICI;FA;;;SY)(A;OICI;FA;;;USER)(A;OICI;0x1200a9;;;WD)",
       true},
      {"qvn_trust_nobody", "chown nobody DIR && chmod 755 DIR",
       "O:AND:(A;OICI;FA;;;SY)(A;OICI;FA;;;AN)(A;OICI;0x1200a9;;;WD)", false},
      {"qvn_trust_nobody_777", "chown nobody DIR && chmod 777 DIR",
       "O:AND:(A;OICI;FA;;;SY)(A;OICI;FA;;;AN)(A;OICI;0x1301ff;;;WD)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RealFolder folder(c.name, c.unix_setup);
    const SecurityInfo info = folder.Security();
    ExpectSame(Parsed(Replaced(c.sddl, "USER", token.user)), info);
    EXPECT_EQ(FolderKind::kUser, ClassifyFolder(info));
    EXPECT_EQ(c.granted, system.StandardUserIsGranted(info, kEditRights));
    EXPECT_EQ(c.granted, GrantedAccess(info, token, kEditRights) == kEditRights);
  }
}

}  // namespace
}  // namespace qvn
