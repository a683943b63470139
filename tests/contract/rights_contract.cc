#include "rights_contract.h"

#include <cstdint>
#include <string>

#include "platform/error_codes.h"
#include "platform/folder_trust.h"
#include "testing/sddl.h"

namespace qvn {

TEST_P(RightsContractTest, TheThreadActsAsTheStandardUserUntilLetGo) {
  Rights& rights = backend_->rights();
  ASSERT_FALSE(backend_->ThreadActsAsAnother());
  for (int round = 0; round < 2; ++round) {  // the token is made once and kept
    std::unique_ptr<Impersonation> acting;
    ASSERT_EQ(kErrorSuccess, rights.ActAsStandardUser(&acting));
    ASSERT_TRUE(acting);
    EXPECT_TRUE(backend_->ThreadActsAsAnother());
    acting.reset();
    EXPECT_FALSE(backend_->ThreadActsAsAnother());
  }
}

TEST_P(RightsContractTest, AnImpersonationInsideAnotherLeavesTheThreadToTheOuterOne) {
  Rights& rights = backend_->rights();
  std::unique_ptr<Impersonation> outer, inner;
  ASSERT_EQ(kErrorSuccess, rights.ActAsStandardUser(&outer));
  ASSERT_EQ(kErrorSuccess, rights.ActAsStandardUser(&inner));
  inner.reset();
  EXPECT_TRUE(backend_->ThreadActsAsAnother());
  outer.reset();
  EXPECT_FALSE(backend_->ThreadActsAsAnother());
}

// Where the token cannot be had, nothing may go on with the run's own
// rights in its place: no impersonation, an error, and no access check
// that grants anything, a folder without an access list's either.
TEST_P(RightsContractTest, WithoutATokenNothingActsAndNothingIsGranted) {
  backend_->RefuseTheToken();
  Rights& rights = backend_->rights();
  SecurityInfo open;
  ASSERT_TRUE(ParseSddl("O:BAD:NO_ACCESS_CONTROL", &open));
  for (int round = 0; round < 2; ++round) {  // the error is kept, not tried again to succeed
    std::unique_ptr<Impersonation> acting;
    EXPECT_EQ(kErrorAccessDenied, rights.ActAsStandardUser(&acting));
    EXPECT_FALSE(acting);
    EXPECT_FALSE(backend_->ThreadActsAsAnother());
    EXPECT_FALSE(rights.StandardUserIsGranted(open, kGenericRead));
  }
}

// The token holds the groups every signed-in user has (Everyone,
// Authenticated Users, Users) and Administrators to deny only: Wine's user
// is an administrator, as the tool's is when it runs elevated, and the
// double's token is such a run's.
TEST_P(RightsContractTest, TheAccessCheckIsTheStandardUsersTokenAgainstTheDescriptor) {
  const uint32_t kRead = kGenericRead, kReadControl = 0x20000;
  struct Case {
    const char* what;
    const char* sddl;
    uint32_t rights;
    bool granted;
    // Wine's check grants it: Windows, as CreateRestrictedToken's
    // SidsToDisable says, matches a deny-only SID against entries that
    // deny, where Wine's check passes over them. The double follows
    // Windows.
    bool wine_grants = false;
  } const cases[] = {
      {"no access list", "O:BAD:NO_ACCESS_CONTROL", kEditRights, true},
      {"an empty access list", "O:BAD:", kEditRights, false},
      {"Users may change it", "O:BAD:(A;;0x1301bf;;;BU)", kEditRights, true},
      {"generic rights to Authenticated Users, mapped", "O:BAD:(A;;GA;;;AU)", kEditRights, true},
      {"only the administrators and the system", "O:BAD:(A;;FA;;;BA)(A;;FA;;;SY)", kEditRights,
       false},
      {"a denial of Administrators before Users' grant", "O:BAD:(D;;FA;;;BA)(A;;FA;;;BU)",
       kEditRights, false, true},
      {"a denial of Everyone's writing before Users' grant", "O:BAD:(D;;FW;;;WD)(A;;FA;;;BU)",
       kEditRights, false},
      {"Users' grant before a denial", "O:BAD:(A;;FA;;;BU)(D;;FA;;;WD)", kEditRights, true},
      {"read only, asked for an edit", "O:BAD:(A;;FR;;;BU)", kEditRights, false},
      {"read only, asked for reading", "O:BAD:(A;;FR;;;BU)", kRead, true},
      {"an entry for the folder's files only", "O:BAD:(A;OIIO;FA;;;BU)", kEditRights, false},
      {"owned by Users: its descriptor may be read", "O:BUD:", kReadControl, true},
      {"owned by the administrators: nothing", "O:BAD:", kReadControl, false},
  };
  Rights& rights = backend_->rights();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SecurityInfo folder;
    ASSERT_TRUE(ParseSddl(c.sddl, &folder)) << c.sddl;
    const bool granted = c.granted || (c.wine_grants && backend_->WineAccessCheck());
    EXPECT_EQ(granted, rights.StandardUserIsGranted(folder, c.rights));
  }
  // The check takes the token on for nothing.
  EXPECT_FALSE(backend_->ThreadActsAsAnother());
}

// The environment is the caller's: the profile folder is the one recorded
// for the token's user, with no backslash at its end, whatever the
// environment says, before it is first asked for and after.
TEST_P(RightsContractTest, TheProfileFolderIsTheOneRecordedNotTheEnvironments) {
  const std::string recorded = backend_->RecordedProfile();
  ASSERT_FALSE(recorded.empty());
  backend_->SetEnvironment("USERPROFILE", "C:\\Elsewhere");
  backend_->SetEnvironment("HOMEDRIVE", "D:");
  backend_->SetEnvironment("HOMEPATH", "\\Elsewhere");
  Rights& rights = backend_->rights();
  for (int round = 0; round < 2; ++round) {
    const std::string profile = rights.UserProfileFolder();
    ASSERT_GE(profile.size(), 3u);
    EXPECT_EQ(':', profile[1]) << profile;
    EXPECT_EQ('\\', profile[2]) << profile;
    EXPECT_NE('\\', profile.back()) << profile;
    std::string a = profile, b = recorded;
    for (std::string* s : {&a, &b})
      for (char& ch : *s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    EXPECT_EQ(b, a);
  }
}

}  // namespace qvn
