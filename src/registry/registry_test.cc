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

TEST_F(TRegistryTest, FailedDataReadAfterTheSizeRaises) {
  api_.PutString(kHkcu, kKey, "Search Path", ";C:\\Lib");
  api_.FailDataReads(kHkcu, kKey);
  TRegistry reg(api_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  try {
    reg.ReadString("Search Path");
    FAIL();
  } catch (const ERegistryException& e) {
    EXPECT_EQ("Failed to get data for 'Search Path'", e.Message());
  }
}

TEST_F(TRegistryTest, FailedWriteRaises) {
  api_.CreateKey(kHkcu, kKey);
  api_.FailWrites(kHkcu, kKey);
  TRegistry reg(api_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  EXPECT_THROW(reg.WriteString("Search Path", "x"), ERegistryException);
  try {
    reg.WriteString("Search Path", "x");
  } catch (const Exception& e) {
    EXPECT_EQ("Failed to set data for 'Search Path'", e.Message());
  }
}

TEST_F(TRegistryTest, WithoutAnOpenKeyNothingIsReadOrWritten) {
  TRegistry reg(api_);
  std::vector<std::string> names = {"stale"};
  reg.GetValueNames(&names);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ("", reg.ReadString("x"));
  EXPECT_FALSE(reg.DeleteValue("x"));
}

TEST_F(TRegistryTest, KeysAreReleasedOnEveryPath) {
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
  EXPECT_EQ(0, api_.open_keys());
}

}  // namespace
}  // namespace qvn
