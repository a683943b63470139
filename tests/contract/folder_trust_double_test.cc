// The folder rules over the descriptor table, written in SDDL and read by
// the doubles' reader, with the double of the access check for every kind
// of run; the same table goes through Windows' own calls under Wine in
// folder_trust_win32_test.cc.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "folder_trust_cases.h"
#include "journal/journal_platform.h"
#include "platform/folder_trust.h"
#include "platform/run_lock.h"
#include "testing/run_tokens.h"
#include "testing/sddl.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

SecurityInfo Parsed(const std::string& sddl) {
  SecurityInfo info;
  EXPECT_TRUE(ParseSddl(sddl, &info)) << sddl;
  return info;
}

TEST(FolderTrustTest, EveryFolderOfTheTableIsWhoseItSaysForEveryKindOfRun) {
  for (const FolderCase& folder : kFolderCases) {
    SCOPED_TRACE(folder.name);
    const SecurityInfo info = Parsed(folder.sddl);
    const FolderKind kind = ClassifyFolder(info);
    EXPECT_EQ(folder.kind, kind);
    for (int run = 0; run < kRunKindCount; ++run) {
      SCOPED_TRACE(kRunKinds[run].name);
      const bool granted = GrantedAccess(info, kRunKinds[run].token, kEditRights) == kEditRights;
      EXPECT_EQ(folder.granted[run] == '+', granted);
      EXPECT_EQ(folder.acts[run] == 'u', ActsAsUser(kind, granted));
      // The double of the system answers the same, and so does the
      // journal's platform in front of it.
      TestPlatform test;
      test.system.standard_user_token = kRunKinds[run].token;
      EXPECT_EQ(granted, test.system.StandardUserIsGranted(info, kEditRights));
      JournalSettings settings;
      settings.dry_run = true;
      JournalPlatform journaled(test.platform(), settings);
      EXPECT_EQ(granted, journaled.platform().rights.StandardUserIsGranted(info, kEditRights));
    }
  }
}

TEST(FolderTrustTest, WithoutATokenTheDoubleGrantsNothing) {
  TestSystem system;
  system.standard_user_error = 1314;  // ERROR_PRIVILEGE_NOT_HELD
  EXPECT_FALSE(system.StandardUserIsGranted(Parsed("O:BAD:NO_ACCESS_CONTROL"), kEditRights));
}

TEST(FolderTrustTest, TheAdministratorsSideIsExactlyFourSids) {
  for (const char* sid : {"S-1-5-18", "S-1-5-32-544", "S-1-5-32-547", kTrustedInstallerSid})
    EXPECT_TRUE(IsAdministratorsSide(sid)) << sid;
  // The groups every user is in, the service accounts, other services,
  // Wine's owner of another Unix user's files (Anonymous Logon), no owner,
  // and SIDs that merely begin like one of the four.
  for (const char* sid :
       {"S-1-5-11", "S-1-5-32-545", "S-1-1-0", "S-1-5-4", "S-1-5-19", "S-1-5-20", "S-1-5-7",
        "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478465", "S-1-5-32-5440",
        "S-1-5-180", "S-1-5-32-544-1", "S-1-5-32-548", "S-1-5-21-1-2-3-500", "S-1-3-0", ""})
    EXPECT_FALSE(IsAdministratorsSide(sid)) << sid;
}

TEST(FolderTrustTest, GenericRightsMapAsWindowsMapsThemForFiles) {
  struct Case {
    uint32_t mask, mapped;
  } const cases[] = {
      {kGenericAll, 0x1f01ff},
      // Writing holds adding files and folders, not deleting them.
      {kGenericWrite, 0x120116},
      {kGenericRead, 0x120089},
      {kGenericExecute, 0x1200a0},
      {kGenericRead | kGenericExecute | kDelete, 0x1300a9},
      {kMaximumAllowed | kFileDeleteChild, kMaximumAllowed | kFileDeleteChild},
  };
  for (const Case& c : cases) EXPECT_EQ(c.mapped, MapGenericFileRights(c.mask)) << c.mask;
  EXPECT_EQ(0u, MapGenericFileRights(kGenericWrite) & kChangingRights);
}

TEST(FolderTrustTest, GenericRightsMapAsWindowsMapsThemForMutexes) {
  struct Case {
    uint32_t mask, mapped;
  } const cases[] = {
      {kGenericAll, kMutexAllAccess},
      {kGenericRead, kMutexReadControl | kMutexModifyState},
      {kGenericWrite, kMutexReadControl},
      {kGenericExecute, kMutexReadControl | kMutexSynchronize},
      {kGenericRead | kMutexDelete, kMutexReadControl | kMutexModifyState | kMutexDelete},
      {kMaximumAllowed | kMutexWriteDac, kMaximumAllowed | kMutexWriteDac},
  };
  for (const Case& c : cases) EXPECT_EQ(c.mapped, MapGenericMutexRights(c.mask)) << c.mask;
}

// One entry in a list the administrators own, as the folder rules and the
// lock rules take it: whom it grants on the object itself, whose a folder
// with it is, and whether a mutex with it is no machine's lock.
TEST(FolderTrustTest, EachEntryGrantsOnTheObjectItselfAlikeForFoldersAndLocks) {
  const char kUsersSid[] = "S-1-5-11";
  const struct {
    const char* what;
    AccessEntry entry;
    Grantee grantee;
    FolderKind folder;
    bool seizes_lock;
  } cases[] = {
      {"allowing a user all", {true, 0, kFileAllAccess, kUsersSid}, Grantee::kSid, kUsers, true},
      {"inherited to the object too",
       {true, kObjectInheritAce | kContainerInheritAce, kFileAllAccess, kUsersSid},
       Grantee::kSid,
       kUsers,
       true},
      {"denying", {false, 0, kFileAllAccess, kUsersSid}, Grantee::kNobody, kAdmins, false},
      {"inherit-only",
       {true, kInheritOnlyAce | kObjectInheritAce, kFileAllAccess, kUsersSid},
       Grantee::kNobody,
       kAdmins,
       false},
      {"CREATOR OWNER",
       {true, 0, kFileAllAccess, kCreatorOwnerSid},
       Grantee::kNobody,
       kAdmins,
       false},
      {"CREATOR GROUP",
       {true, 0, kFileAllAccess, kCreatorGroupSid},
       Grantee::kNobody,
       kAdmins,
       false},
      {"OWNER RIGHTS, the owner the administrators",
       {true, 0, kFileAllAccess, kOwnerRightsSid},
       Grantee::kOwner,
       kAdmins,
       false},
      {"a grantee that cannot be read", {true, 0, kFileAllAccess, ""}, Grantee::kSid, kUsers, true},
      {"the administrators",
       {true, 0, kFileAllAccess, kAdministratorsSid},
       Grantee::kSid,
       kAdmins,
       false},
      {"GENERIC_ALL", {true, 0, kGenericAll, kUsersSid}, Grantee::kSid, kUsers, true},
      // Adding files, and on a mutex reading its descriptor alone.
      {"GENERIC_WRITE", {true, 0, kGenericWrite, kUsersSid}, Grantee::kSid, kAddOnly, false},
      // Traversing a folder; waiting on a mutex, which is holding it.
      {"GENERIC_EXECUTE", {true, 0, kGenericExecute, kUsersSid}, Grantee::kSid, kAdmins, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.grantee, GranteeOnObject(c.entry));
    SecurityInfo info;
    info.owner = kAdministratorsSid;
    info.dacl = {c.entry};
    EXPECT_EQ(c.folder, ClassifyFolder(info));
    EXPECT_EQ(c.seizes_lock, LetsOthersSeize(c.entry, ""));
    std::string sid;
    EXPECT_EQ(c.seizes_lock ? LockSquat::kOpenToOthers : LockSquat::kNone,
              JudgeLockMutex(info, "", &sid));
  }
}

TEST(FolderTrustTest, TheDoubleOfTheAccessCheckWalksTheListAsWindowsDoes) {
  // Each with MAXIMUM_ALLOWED: all that is granted.
  struct Case {
    const char* what;
    const char* sddl;
    TokenModel token;
    uint32_t granted;
  } const cases[] = {
      {"the owner may read and change the rights list",
       "O:S-1-5-21-1-2-3-1001D:", StandardUserRun(), kReadControl | kWriteDac},
      {"an OWNER RIGHTS entry takes the owner's rights' place",
       "O:S-1-5-21-1-2-3-1001D:(A;;FR;;;OW)", StandardUserRun(), kFileGenericRead},
      {"an owner's rights are not denied", "O:S-1-5-21-1-2-3-1001D:(D;;FA;;;WD)", StandardUserRun(),
       kReadControl | kWriteDac},
      {"a group held to deny only owns nothing", "O:BAD:", ElevatedAdministratorRun(), 0},
      {"a group held to deny only is denied", "O:BAD:(D;;SD;;;BA)(A;;FA;;;WD)",
       ElevatedAdministratorRun(), kFileAllAccess & ~kDelete},
      {"a group held to deny only is granted nothing", "O:BAD:(A;;FA;;;BA)",
       ElevatedAdministratorRun(), 0},
      {"the system account held to deny only", "O:BAD:(A;;FA;;;SY)(A;;FR;;;AU)", LocalSystemRun(),
       kFileGenericRead},
      {"the first entry with a right decides it", "O:BAD:(A;;FR;;;WD)(D;;FA;;;WD)(A;;FA;;;AU)",
       StandardUserRun(), kFileGenericRead},
      {"an entry's generic rights are mapped", "O:BAD:(A;;GA;;;WD)", StandardUserRun(),
       kFileAllAccess},
      {"inherit-only entries are passed over", "O:BAD:(A;OICIIO;FA;;;WD)(A;;FR;;;WD)",
       StandardUserRun(), kFileGenericRead},
      {"CREATOR OWNER names no token", "O:S-1-5-21-1-2-3-1001D:(A;;FA;;;CO)", StandardUserRun(),
       kReadControl | kWriteDac},
      {"a NULL DACL grants all", "O:BAD:NO_ACCESS_CONTROL", LocalSystemRun(), kFileAllAccess},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.granted, GrantedAccess(Parsed(c.sddl), c.token, kMaximumAllowed)) << c.what;
  // Asked for some rights: those of them that are granted.
  const SecurityInfo read_only = Parsed("O:BAD:(A;;FR;;;WD)");
  EXPECT_EQ(kFileListDirectory,
            GrantedAccess(read_only, StandardUserRun(), kEditRights) & kFileListDirectory);
  EXPECT_EQ(0u, GrantedAccess(read_only, StandardUserRun(), kFileAddFile));
  EXPECT_EQ(kFileGenericRead, GrantedAccess(read_only, StandardUserRun(), kGenericRead));
}

TEST(FolderTrustTest, SddlIsReadAsWindowsReadsIt) {
  SecurityInfo info;
  ASSERT_TRUE(
      ParseSddl("O:S-1-5-21-1-2-3-1001G:BAD:PAI(A;OICINPIOID;0x1F01ff;;;WD)(D;;WDSD;;;AU)", &info));
  EXPECT_EQ("S-1-5-21-1-2-3-1001", info.owner);
  EXPECT_TRUE(info.has_dacl);
  ASSERT_EQ(2u, info.dacl.size());
  EXPECT_TRUE(info.dacl[0].allow);
  EXPECT_EQ(0x1f, info.dacl[0].flags);
  EXPECT_EQ(0x1f01ffu, info.dacl[0].mask);
  EXPECT_EQ("S-1-1-0", info.dacl[0].sid);  // WD as a SID is Everyone...
  EXPECT_FALSE(info.dacl[1].allow);
  EXPECT_EQ(kWriteDac | kDelete, info.dacl[1].mask);  // ...and as a right WRITE_DAC
  EXPECT_EQ("S-1-5-11", info.dacl[1].sid);

  ASSERT_TRUE(ParseSddl("O:BAD:", &info));  // an empty list: nobody is granted anything
  EXPECT_TRUE(info.has_dacl);
  EXPECT_TRUE(info.dacl.empty());
  for (const char* null_dacl : {"O:BAD:NO_ACCESS_CONTROL", "O:BAG:BA"}) {
    ASSERT_TRUE(ParseSddl(null_dacl, &info)) << null_dacl;
    EXPECT_FALSE(info.has_dacl) << null_dacl;
  }
  ASSERT_TRUE(ParseSddl("D:(A;;CCDCLCSWRPWPDTLOCR;;;S-1-0x00000000000F-7)", &info));
  EXPECT_TRUE(info.owner.empty());
  EXPECT_EQ(0x1ffu, info.dacl[0].mask);
  EXPECT_EQ("S-1-0x00000000000F-7", info.dacl[0].sid);

  for (const char* wrong : {"O:XXD:", "D:(A;;FA;;;BA", "D:(OA;;FA;;;BA)", "D:(A;XX;FA;;;BA)",
                            "D:(A;;FQ;;;BA)", "D:(A;;FA;guid;;BA)", "D:(A;;FA;;;BA;)",
                            "D:(A;;;;;BA)", "D:(A;;0x;;;BA)", "S:(AU;SA;FA;;;WD)"})
    EXPECT_FALSE(ParseSddl(wrong, &info)) << wrong;
}

}  // namespace
}  // namespace qvn
