// A target's steps refuse links below exactly the roots that the trust
// policy RunTarget builds names: the user's profile, and each folder the
// steps work in whose rule, by whose it is, refuses links.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/trust_policy.h"
#include "driver/setup.h"
#include "testing/sddl.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

constexpr RootKey kHkcu = RootKey::kCurrentUser;
constexpr RootKey kHklm = RootKey::kLocalMachine;
const char kIdeHelp[] = "C:\\Program Files\\Borland\\Delphi5\\Help";
const char kLib[] = "C:\\Program Files\\Quorvane\\Lib";
const char kHelp[] = "C:\\Program Files\\Quorvane\\Help";
const char kAnn[] = "C:\\Users\\Ann";
const char kCopy[] =
    "C:\\Users\\Ann\\AppData\\Local\\VirtualStore\\Program Files\\Borland\\Delphi5\\Help\\"
    "delphi5.ohc";

const char kUsersModify[] = "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";
const char kAuthenticatedUsersModify[] =
    "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;AU)";
const char kAddOnly[] =
    "O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)"
    "(A;;LC;;;AU)";

struct FolderSecurity {
  const char* folder;
  const char* sddl;
};

TEST(TrustPolicyRunTest, TheStepsRefuseLinksBelowExactlyTheRootsThePolicyNames) {
  const struct {
    const char* what;
    bool install;
    const char* profile;
    TokenModel token;
    std::vector<FolderSecurity> folders;  // the rest are the administrators'
    std::set<std::string> refused;
  } cases[] = {
      {"every folder the administrators'", true, kAnn, ElevatedAdministratorRun(), {}, {kAnn}},
      {"no profile recorded", true, "", ElevatedAdministratorRun(), {}, {}},
      {"the IDE's help folder one that Users may change",
       true,
       kAnn,
       ElevatedAdministratorRun(),
       {{kIdeHelp, kUsersModify}},
       {kAnn, kIdeHelp}},
      // The local system account's token is not granted there: its own
      // rights, still through no link.
      {"the same, run as the local system account",
       true,
       kAnn,
       LocalSystemRun(),
       {{kIdeHelp, kUsersModify}},
       {kAnn, kIdeHelp}},
      {"the package's folder one that users may add to",
       true,
       kAnn,
       ElevatedAdministratorRun(),
       {{kLib, kAddOnly}},
       {kAnn, kLib}},
      {"the product's help folder one that every user may change",
       true,
       kAnn,
       StandardUserRun(),
       {{kHelp, kAuthenticatedUsersModify}},
       {kAnn, kHelp}},
      {"an uninstall",
       false,
       kAnn,
       ElevatedAdministratorRun(),
       {{kIdeHelp, kUsersModify}},
       {kAnn, kIdeHelp}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestPlatform test;
    test.registry.PutString(kHklm, "Software\\Borland\\Delphi\\5.0", "RootDir",
                            "C:\\Program Files\\Borland\\Delphi5");
    test.registry.PutString(kHklm, "Software\\Microsoft\\Windows\\Help", "delphi5.hlp", kIdeHelp);
    test.registry.CreateKey(kHkcu, "Software\\Borland\\Delphi\\5.0\\Known Packages");
    test.modules.AddPackage(std::string(kLib) + "\\qvn.bpl", u"Quorvane Components");
    test.files.Create(std::string(kIdeHelp) + "\\delphi5.ohc", ":Include vcl.toc\r\n");
    test.files.Create(std::string(kIdeHelp) + "\\delphi5.ohi", ":Index VCL =vcl.hlp\r\n");
    test.files.Create(std::string(kIdeHelp) + "\\delphi5.ohl", ":Link vcl.hlp\r\n");
    test.files.Create(std::string(kHelp) + "\\qvn.cnt", ":Base qvn.hlp\r\n:Title Quorvane\r\n");
    test.files.Create(kCopy, ":Include vcl.toc\r\n");
    test.files.MakeDirectory(kLib);
    test.files.MakeDirectory("C:\\WINDOWS\\Help");
    test.system.windows_folder = "C:\\WINDOWS";
    test.system.user_profile = c.profile;
    test.system.standard_user_token = c.token;
    if (c.install)
      test.system.SetArguments({"D5", kLib, kHelp});
    else
      test.system.SetArguments({"D5"});

    // What the policy names: its roots, and each folder whose rule, by
    // whose it is and what the token is granted there, refuses links.
    const std::vector<std::string> roots = TrustPolicy::ForTarget(test.system).refused_roots();
    std::set<std::string> named(roots.begin(), roots.end());
    for (const FolderSecurity& folder : c.folders) {
      SecurityInfo security;
      ASSERT_TRUE(ParseSddl(folder.sddl, &security));
      test.files.SetFolderSecurity(folder.folder, security);
      const bool granted = test.system.StandardUserIsGranted(security, kEditRights);
      if (TrustPolicy::RefusesLinks(TrustPolicy::RuleFor(ClassifyFolder(security), granted)))
        named.insert(folder.folder);
    }
    EXPECT_EQ(c.refused, named);

    ASSERT_TRUE(test.files.refused_roots().empty());
    RunTarget(test.platform(), 1);
    EXPECT_EQ(named, test.files.refused_roots());
    // The user's own part was done: his copy has the product's line.
    if (*c.profile && c.install) {
      EXPECT_EQ(":Include vcl.toc\r\n:Include qvn.toc\r\n", test.files.Find(kCopy)->contents);
    }
  }
}

}  // namespace
}  // namespace qvn
