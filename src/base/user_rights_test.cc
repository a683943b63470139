// The rights a folder's files are touched with (FolderAccess), decided
// over the doubles: by whose the folder is, by what the standard user's
// token is granted there, and by whether the decision holds at all.
#include "base/user_rights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/run_tokens.h"
#include "testing/sddl.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

// A file system whose decisions can be refused while they still carry the
// descriptor of the last folder read, as the Win32 walk leaves its
// decision where a link of the user's stops it below a folder of his.
class RefusingFiles : public VirtualFileSystem {
 public:
  FolderDecision DecideFolder(const std::string& folder) override {
    FolderDecision decision = VirtualFileSystem::DecideFolder(folder);
    if (refuse) {
      decision.refused = kErrorCantAccessFile;
      decision.hold.reset();
    }
    return decision;
  }
  bool refuse = false;
};

struct Doubles {
  Doubles() {
    files.UseLocale(&locale);
    files.WatchIdentity(&system.acting_as_user);
    modules.WatchIdentity(&system.acting_as_user);
  }
  MemoryRegistry registry;
  RefusingFiles files;
  TestLocale locale;
  TestSystem system;
  DebuggerWarnings warnings{system};
  FakeModuleLoader modules;
  Platform platform{registry, files, locale, system, system, system, system, warnings, modules};
};

// The user's rights only where the folder is his and his token is granted
// an edit's rights there, and only on a decision that holds; modules in a
// folder of his with his rights or not at all; the run's own rights in a
// folder users may change, named in one warning.
TEST(FolderAccessTest, TheRightsActedWithAreDecidedOnTheFolderAndItsDecision) {
  const char kMadeBelowTheRoot[] =
      "O:S-1-5-21-1-2-3-1001D:(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1301bf;;;AU)";
  const char kUsersModify[] = "O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";
  const char kAddOnly[] = "O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x100006;;;BU)";
  const char kAdministrators[] = "O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
  const std::string kFolder = "C:\\F";
  const struct {
    const char* what;
    const char* descriptor;
    TokenModel token;
    bool refused;
    bool files_as_user, modules_as_user;
    std::string warning;  // after the folder's name
  } cases[] = {
      {"a user's folder that his token may edit", kMadeBelowTheRoot, ElevatedAdministratorRun(),
       false, true, true, ""},
      {"a user's folder that his token may not edit", kUsersModify, LocalSystemRun(), false, false,
       true,
       " is a folder a user may change, where a standard user's rights do not reach: it is "
       "worked in with the run's own rights, no link in it followed."},
      {"a folder users may add to", kAddOnly, ElevatedAdministratorRun(), false, false, false,
       " is a folder users may add to: it is worked in with the run's own rights, no link in it "
       "followed."},
      {"the administrators' folder", kAdministrators, ElevatedAdministratorRun(), false, false,
       false, ""},
      // Every operation there fails on its own, with the run's rights.
      {"a decision refused on a user's folder that his token may edit", kMadeBelowTheRoot,
       ElevatedAdministratorRun(), true, false, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Doubles doubles;
    SecurityInfo security;
    ASSERT_TRUE(ParseSddl(c.descriptor, &security));
    doubles.files.MakeDirectory(kFolder);
    doubles.files.SetFolderSecurity(kFolder, security);
    doubles.files.refuse = c.refused;
    doubles.system.standard_user_token = c.token;
    FolderAccess access(doubles.platform, kFolder);
    EXPECT_EQ(c.refused, access.refused() != kErrorSuccess);
    std::string contents;
    access.platform().files.ReadWholeFile(kFolder + "\\a.ohc", &contents);
    ASSERT_FALSE(doubles.files.calls().empty());
    EXPECT_EQ(c.files_as_user, doubles.files.calls().back().as_user);
    Win32Error error = kErrorSuccess;
    access.platform().modules.LoadAsDataFile(kFolder + "\\a.bpl", &error);
    ASSERT_EQ(1u, doubles.modules.attempts_as_user.size());
    EXPECT_EQ(c.modules_as_user, doubles.modules.attempts_as_user[0]);
    EXPECT_EQ(c.files_as_user, access.HoldUserRights() != nullptr);
    const std::vector<std::string> warned =
        c.warning.empty() ? std::vector<std::string>()
                          : std::vector<std::string>{"qvnSetup: " + kFolder + c.warning};
    EXPECT_EQ(warned, doubles.system.debug_output);
  }
}

}  // namespace
}  // namespace qvn
