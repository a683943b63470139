#include "registry/registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "testing/memory_registry.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

const char kKey[] = "Software\\Borland\\Delphi\\5.0\\Library";
constexpr RootKey kHkcu = RootKey::kCurrentUser;
constexpr RootKey kHklm = RootKey::kLocalMachine;

class TRegistryTest : public ::testing::Test {
 protected:
  MemoryRegistry api_;
  TestSystem system_;
  DebuggerWarnings warnings_{system_};
};

TEST_F(TRegistryTest, RootIsCurrentUserUnlessSet) {
  api_.PutString(kHklm, kKey, "RootDir", "C:\\D5");
  TRegistry user(api_, warnings_, system_);
  EXPECT_FALSE(user.OpenKeyReadOnly(kKey));
  TRegistry machine(api_, warnings_, system_);
  machine.SetRootKey(kHklm);
  ASSERT_TRUE(machine.OpenKeyReadOnly(kKey));
  EXPECT_EQ("C:\\D5", machine.ReadString("rootdir"));
}

TEST_F(TRegistryTest, RefusedFullAccessFailsTheOpenButNotTheReadOnlyOne) {
  api_.CreateKey(kHkcu, kKey);
  api_.DenyFullAccess(kHkcu, kKey);
  TRegistry reg(api_, warnings_, system_);
  EXPECT_FALSE(reg.OpenKey(kKey));
  EXPECT_TRUE(reg.OpenKeyReadOnly(kKey));
}

// A read that fails is no missing value: it raises with its code, where a
// value that is not there reads as empty.
TEST_F(TRegistryTest, AReadThatFailsRaisesWithItsCode) {
  api_.PutString(kHkcu, kKey, "Search Path", ";C:\\Lib");
  api_.PutString(kHkcu, "Software\\Other", "Search Path", ";C:\\Lib");
  TRegistry other(api_, warnings_, system_);
  ASSERT_TRUE(other.OpenKey("Software\\Other"));
  EXPECT_EQ("", other.ReadString("Missing"));
  EXPECT_EQ(u"", other.ReadStringW("Missing"));
  // Another program deletes the key while it is open: its values are gone
  // for good, but this is not their absence.
  api_.FailReads(kHkcu, kKey, kErrorKeyDeleted);
  TRegistry reg(api_, warnings_, system_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "W" : "A");
    try {
      wide ? reg.ReadStringW("Search Path").size() : reg.ReadString("Search Path").size();
      ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& e) {
      EXPECT_EQ("Failed to get data for 'Search Path'", e.Message());
      EXPECT_EQ(kErrorKeyDeleted, e.Error());
    }
  }
}

TEST_F(TRegistryTest, FailedWritesRaiseWithTheirCode) {
  api_.CreateKey(kHkcu, kKey);
  api_.FailWrites(kHkcu, kKey);
  TRegistry reg(api_, warnings_, system_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  for (const bool wide : {false, true}) {
    try {
      wide ? reg.WriteStringW("Search Path", u"x") : reg.WriteString("Search Path", "x");
      ADD_FAILURE() << "no exception";
    } catch (const ERegistryException& e) {
      EXPECT_EQ("Failed to set data for 'Search Path'", e.Message());
      EXPECT_EQ(kErrorAccessDenied, e.Error());
    }
  }
}

// A user's key that is a link, or lies behind one, is passed over as a
// missing one is, and named on the debugger output (and so in the change
// log); the other reasons an open fails are said nowhere, as before. The
// machine's keys are the administrators': a link there is followed.
TEST_F(TRegistryTest, AKeyRefusedAsALinkCountsAsMissingAndIsNamed) {
  const std::string known = "Software\\Borland\\Delphi\\5.0\\Known Packages";
  const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::string warned =
      "qvnSetup: HKCU\\" + known +
      " is a registry link, or is reached through one, or cannot be told from one: it is passed "
      "over as a key that is missing.";
  struct Case {
    const char* what;
    RootKey root;
    std::function<void(MemoryRegistry&)> plant;
    bool opens;
    bool named;
  } cases[] = {
      {"the key a link", kHkcu, [&](MemoryRegistry& r) { r.MakeLink(kHkcu, known, kHklm, run); },
       false, true},
      {"a level on the way a link", kHkcu,
       [&](MemoryRegistry& r) {
         r.CreateKey(kHklm, known);
         r.MakeLink(kHkcu, "Software\\Borland", kHklm, "Software\\Borland");
       },
       false, true},
      {"a link to a key of the user's own", kHkcu,
       [&](MemoryRegistry& r) {
         r.CreateKey(kHkcu, "Software\\Mine");
         r.MakeLink(kHkcu, known, kHkcu, "Software\\Mine");
       },
       false, true},
      {"a link to nothing", kHkcu,
       [&](MemoryRegistry& r) { r.MakeLink(kHkcu, known, kHklm, "Software\\Nothing"); }, false,
       true},
      {"missing", kHkcu, [](MemoryRegistry&) {}, false, false},
      {"full access refused", kHkcu, [&](MemoryRegistry& r) { r.DenyFullAccess(kHkcu, known); },
       false, false},
      {"a machine's key behind a link", kHklm,
       [&](MemoryRegistry& r) {
         r.CreateKey(kHklm, "Software\\Moved\\Delphi\\5.0\\Known Packages");
         r.MakeLink(kHklm, "Software\\Borland", kHklm, "Software\\Moved");
       },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryRegistry api;
    TestSystem system;
    DebuggerWarnings warnings{system};
    api.PutString(kHklm, run, "Admin", "C:\\Admin.exe");
    c.plant(api);
    {
      TRegistry reg(api, warnings, system);
      reg.SetRootKey(c.root);
      const bool opened = reg.OpenKey(known);
      EXPECT_EQ(c.opens, opened);
      if (opened) reg.WriteString("C:\\Q\\qvn.bpl", "Quorvane");
    }
    EXPECT_EQ(c.named ? std::vector<std::string>{warned} : std::vector<std::string>(),
              system.debug_output);
    EXPECT_EQ(1u, api.Values(kHklm, run).size());
    EXPECT_EQ(0, api.open_keys());
  }
}

// Each name left out of the list is a registration left behind: a name
// that cannot be read costs only itself, and is said; a key that cannot be
// queried lists none. Either way the error is named once.
TEST_F(TRegistryTest, ANameThatCannotBeReadLeavesTheOthersAndIsSaid) {
  const std::string known = "Software\\Borland\\Delphi\\5.0\\Known Packages";
  const struct {
    const char* what;
    const char* failing;  // "": the whole key
    std::vector<std::string> names;
    const char* line;
  } cases[] = {
      {"one name",
       "C:\\B\\b.bpl",
       {"C:\\A\\a.bpl", "C:\\C\\c.bpl"},
       "qvnSetup: a value name of HKCU\\Software\\Borland\\Delphi\\5.0\\Known Packages cannot be "
       "read, the others are taken: Error 5."},
      {"the key",
       "",
       {},
       "qvnSetup: the value names of HKCU\\Software\\Borland\\Delphi\\5.0\\Known Packages cannot "
       "be read, none is taken: Error 5."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryRegistry api;
    TestSystem system;
    DebuggerWarnings warnings{system};
    for (const char* name : {"C:\\A\\a.bpl", "C:\\B\\b.bpl", "C:\\C\\c.bpl"})
      api.PutString(kHkcu, known, name, "x");
    api.FailValueName(kHkcu, known, c.failing, kErrorAccessDenied);
    TRegistry reg(api, warnings, system);
    ASSERT_TRUE(reg.OpenKey(known));
    std::vector<std::string> names = {"stale"};
    reg.GetValueNames(&names);
    EXPECT_EQ(c.names, names);
    EXPECT_EQ(std::vector<std::string>({c.line}), system.debug_output);
  }
}

TEST_F(TRegistryTest, WithoutAnOpenKeyNothingIsReadOrWritten) {
  TRegistry reg(api_, warnings_, system_);
  std::vector<std::string> names = {"stale"};
  reg.GetValueNames(&names);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ("", reg.ReadString("x"));
  EXPECT_FALSE(reg.DeleteValue("x"));
}

TEST_F(TRegistryTest, KeysAreReleasedOnEveryPath) {
  api_.Put(kHkcu, kKey, "bad", kRegDword, "1234");
  try {
    TRegistry outer(api_, warnings_, system_);
    ASSERT_TRUE(outer.OpenKey(kKey));
    TRegistry inner(api_, warnings_, system_);
    ASSERT_TRUE(inner.OpenKey(kKey));
    EXPECT_EQ(2, api_.open_keys());
    inner.ReadString("bad");
  } catch (const ERegistryException&) {
  }
  EXPECT_EQ(0, api_.open_keys());
}

}  // namespace
}  // namespace qvn
