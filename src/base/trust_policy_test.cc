// The trust policy as a table: for each kind of run (its restricted token)
// and each kind of folder (its descriptor, as Windows has it), the rule the
// run works there by, as docs/trust.md's table has it; and the roots of a
// target that it refuses links below.
#include "base/trust_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/run_tokens.h"
#include "testing/sddl.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

// The columns: a folder of each kind. The administrators' side has full
// control of each (SY, BA).
struct Folder {
  const char* name;
  const char* sddl;
  FolderKind kind;
} const kFolders[] = {
    // What a folder made below C:\ gets: an IDE in C:\Delphi5.
    {"a folder made below C:\\ (Authenticated Users modify)",
     "O:BAD:AI(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)(A;OICIID;FA;;;BA)"
     "(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)",
     FolderKind::kUser},
    {"Users modify", "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)",
     FolderKind::kUser},
    // The root of C: from Windows 7 on: Authenticated Users may make
    // folders in it.
    {"add-only",
     "O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
     "(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)",
     FolderKind::kAddOnly},
    {"the administrators'", "O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)",
     FolderKind::kAdministrators},
};

// The rows: each kind of run, with the rule in each folder of kFolders:
// 'u' his rights (the restricted token, links refused), 'n' the run's own
// rights, no link followed, 'o' the run's own rights, links followed.
struct RunKind {
  const char* name;
  TokenModel token;
  const char* rules;
};

TEST(TrustPolicyTest, EachKindOfRunWorksInEachKindOfFolderByItsRule) {
  const RunKind runs[] = {
      {"an elevated administrator", ElevatedAdministratorRun(), "uuno"},
      // Its restricted token has neither Users nor INTERACTIVE.
      {"the local system account", LocalSystemRun(), "unno"},
      {"an administrator on XP, no UAC", XpAdministratorRun(), "uuno"},
      {"a standard user", StandardUserRun(), "uuno"},
  };
  for (const RunKind& run : runs) {
    SCOPED_TRACE(run.name);
    TestSystem system;
    system.standard_user_token = run.token;
    for (size_t i = 0; i < sizeof kFolders / sizeof kFolders[0]; ++i) {
      const Folder& folder = kFolders[i];
      SCOPED_TRACE(folder.name);
      SecurityInfo security;
      ASSERT_TRUE(ParseSddl(folder.sddl, &security));
      ASSERT_EQ(folder.kind, ClassifyFolder(security));
      const FolderRule rule =
          TrustPolicy::RuleFor(folder.kind, system.StandardUserIsGranted(security, kEditRights));
      const char expected = run.rules[i];
      EXPECT_EQ(expected == 'u'   ? FolderRule::kUsersRights
                : expected == 'n' ? FolderRule::kOwnRightsNoLink
                                  : FolderRule::kOwnRights,
                rule);
      EXPECT_EQ(expected != 'o', TrustPolicy::RefusesLinks(rule));
      // Modules go by whose the folder is alone, whatever the token.
      EXPECT_EQ(folder.kind == FolderKind::kUser, TrustPolicy::LoadsModulesAsUser(folder.kind));
    }
  }
}

TEST(TrustPolicyTest, ARunWithoutATokenWorksInTheUsersFoldersWithItsOwnRightsThroughNoLink) {
  for (const FolderKind kind : {FolderKind::kUser, FolderKind::kAddOnly})
    EXPECT_EQ(FolderRule::kOwnRightsNoLink, TrustPolicy::RuleFor(kind, false));
  // Granted or not: an administrators' folder is worked in as it is.
  for (const bool granted : {false, true})
    EXPECT_EQ(FolderRule::kOwnRights, TrustPolicy::RuleFor(FolderKind::kAdministrators, granted));
  EXPECT_EQ(FolderRule::kOwnRightsNoLink, TrustPolicy::RuleFor(FolderKind::kAddOnly, true));
}

TEST(TrustPolicyTest, ATargetRefusesLinksBelowTheProfileWindowsRecords) {
  TestSystem system;
  system.user_profile = "C:\\Users\\Ann";
  // The environment is the caller's: it names nothing.
  system.environment["USERPROFILE"] = "C:\\Elsewhere";
  system.environment["LOCALAPPDATA"] = "C:\\Elsewhere\\Local";
  const TrustPolicy policy = TrustPolicy::ForTarget(system);
  EXPECT_EQ("C:\\Users\\Ann", policy.users_profile());
  EXPECT_EQ(std::vector<std::string>{"C:\\Users\\Ann"}, policy.refused_roots());
  EXPECT_EQ("C:\\Users\\Ann\\AppData\\Local\\VirtualStore", policy.virtual_store());

  // No profile recorded: nothing of the user's is reached.
  system.user_profile.clear();
  const TrustPolicy none = TrustPolicy::ForTarget(system);
  EXPECT_TRUE(none.refused_roots().empty());
  EXPECT_EQ("", none.virtual_store());
}

}  // namespace
}  // namespace qvn
