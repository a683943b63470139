/*
 * Checks the rules of TRegistry against an in-memory store: which opens succeed, when a read gives
 * empty text and when it raises, and that handles are given back. Each test first puts keys,
 * values and faults into api_ and then works through a TRegistry on it. The fixture builds a new
 * store for each test, so faults do not carry over. The store must outlive the registry objects,
 * whose destructors call it to close their keys.
 */
#include "registry/registry.h"

#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "testing/memory_registry.h"

namespace qvn {
namespace {

const char kKey[] = "Software\\Borland\\Delphi\\5.0\\Library";
constexpr RootKey kHkcu = RootKey::kCurrentUser;
constexpr RootKey kHklm = RootKey::kLocalMachine;

class TRegistryTest : public ::testing::Test {
 protected:
  MemoryRegistry api_;
};

TEST_F(TRegistryTest, RootIsCurrentUserUnlessSet) {
  api_.PutString(kHklm, kKey, "RootDir", "C:\\D5");
  TRegistry user(api_);
  // The key exists only under the other root, so this open must fail.
  EXPECT_FALSE(user.OpenKeyReadOnly(kKey));
  TRegistry machine(api_);
  machine.SetRootKey(kHklm);
  ASSERT_TRUE(machine.OpenKeyReadOnly(kKey));
  EXPECT_EQ("C:\\D5", machine.ReadString("rootdir"));
}

TEST_F(TRegistryTest, RefusedFullAccessFailsTheOpenButNotTheReadOnlyOne) {
  api_.CreateKey(kHkcu, kKey);
  api_.DenyFullAccess(kHkcu, kKey);
  TRegistry reg(api_);
  EXPECT_FALSE(reg.OpenKey(kKey));
  EXPECT_TRUE(reg.OpenKeyReadOnly(kKey));
}

// A read that fails is no missing value: it raises with its code, where a
// value that is not there reads as empty.
TEST_F(TRegistryTest, AReadThatFailsRaisesWithItsCode) {
  api_.PutString(kHkcu, kKey, "Search Path", ";C:\\Lib");
  api_.PutString(kHkcu, "Software\\Other", "Search Path", ";C:\\Lib");
  TRegistry other(api_);
  // The second key stays free of faults and shows the contrast: a missing value there reads as
  // empty.
  ASSERT_TRUE(other.OpenKey("Software\\Other"));
  EXPECT_EQ("", other.ReadString("Missing"));
  EXPECT_EQ(u"", other.ReadStringW("Missing"));
  // Another program deletes the key while it is open: its values are gone
  // for good, but this is not their absence.
  api_.FailReads(kHkcu, kKey, kErrorKeyDeleted);
  TRegistry reg(api_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "W" : "A");
    try {
      // The two reads return different string types; taking size() gives both branches one type,
      // and the value itself is not used.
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
  TRegistry reg(api_);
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

TEST_F(TRegistryTest, WithoutAnOpenKeyNothingIsReadOrWritten) {
  TRegistry reg(api_);
  std::vector<std::string> names = {"stale"};
  reg.GetValueNames(&names);
  EXPECT_TRUE(names.empty());
  // ReadString returns before it calls the store when no key is open, while the other two calls
  // depend on the store refusing the handle.
  EXPECT_EQ("", reg.ReadString("x"));
  EXPECT_FALSE(reg.DeleteValue("x"));
}

TEST_F(TRegistryTest, KeysAreReleasedOnEveryPath) {
  // Four bytes of REG_DWORD data make ReadString raise while both keys are open.
  api_.Put(kHkcu, kKey, "bad", kRegDword, "1234");
  try {
    TRegistry outer(api_);
    ASSERT_TRUE(outer.OpenKey(kKey));
    TRegistry inner(api_);
    ASSERT_TRUE(inner.OpenKey(kKey));
    EXPECT_EQ(2, api_.open_keys());
    inner.ReadString("bad");
  } catch (const ERegistryException&) {
  }
  // Checked after the try block, when unwinding has destroyed both objects.
  EXPECT_EQ(0, api_.open_keys());
}

}  // namespace
}  // namespace qvn
