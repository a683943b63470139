#include "registry/registry.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "platform/memory_registry.h"

namespace qvn {
namespace {

const char kKey[] = "Software\\Borland\\Delphi\\5.0\\Library";
constexpr RootKey kHkcu = RootKey::kCurrentUser;
constexpr RootKey kHklm = RootKey::kLocalMachine;

class TRegistryTest : public ::testing::Test {
 protected:
  MemoryRegistry api_;
};

TEST_F(TRegistryTest, OpensOnlyExistingKeysAndNeverCreatesOne) {
  {
    TRegistry reg(api_);
    EXPECT_FALSE(reg.OpenKey(kKey));
    EXPECT_FALSE(reg.OpenKeyReadOnly(kKey));
  }
  EXPECT_FALSE(api_.KeyExists(kHkcu, kKey));
  api_.CreateKey(kHkcu, kKey);
  TRegistry reg(api_);
  EXPECT_TRUE(reg.OpenKey("software\\BORLAND\\delphi\\5.0\\library"));
}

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

TEST_F(TRegistryTest, ReadStringByTypeAndSize) {
  struct Case {
    const char* name;
    uint32_t type;
    std::string data;
    const char* expected;  // nullptr: raises "Invalid data type"
  } cases[] = {
      {"sz", kRegSz, std::string("C:\\Lib\0", 7), "C:\\Lib"},
      {"sz without NUL", kRegSz, "C:\\Lib", "C:\\Lib"},
      {"cut at first NUL", kRegSz, std::string("a\0b\0", 4), "a"},
      {"expand", kRegExpandSz, std::string("%WINDIR%\\Help\0", 14), "%WINDIR%\\Help"},
      {"empty sz", kRegSz, std::string("\0", 1), ""},
      {"size 0 of any type", kRegDword, "", ""},
      {"size 0 binary", kRegBinary, "", ""},
      {"dword", kRegDword, std::string("\1\0\0\0", 4), nullptr},
      {"binary", kRegBinary, "xy", nullptr},
      {"multi", kRegMultiSz, std::string("a\0b\0\0", 5), nullptr},
  };
  for (const Case& c : cases) api_.Put(kHkcu, kKey, c.name, c.type, c.data);
  TRegistry reg(api_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  EXPECT_EQ("", reg.ReadString("missing"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.expected) {
      EXPECT_EQ(c.expected, reg.ReadString(c.name));
    } else {
      try {
        reg.ReadString(c.name);
        ADD_FAILURE() << "no exception";
      } catch (const ERegistryException& e) {
        EXPECT_EQ(std::string("Invalid data type for '") + c.name + "'", e.Message());
      }
    }
  }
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

TEST_F(TRegistryTest, WriteStringStoresRegSzWithItsNul) {
  api_.Put(kHkcu, kKey, "Browsing Path", kRegExpandSz, std::string("%X%\0", 4));
  TRegistry reg(api_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  reg.WriteString("Browsing Path", "%X%;C:\\Src");
  reg.WriteString("Empty", "");
  const MemoryRegistry::Value* v = api_.Get(kHkcu, kKey, "Browsing Path");
  EXPECT_EQ(kRegSz, v->type);
  EXPECT_EQ(std::string("%X%;C:\\Src\0", 11), v->data);
  EXPECT_EQ(std::string("\0", 1), api_.Get(kHkcu, kKey, "Empty")->data);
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

TEST_F(TRegistryTest, ValueNamesAreACopySortedByName) {
  const std::string known = "Software\\Borland\\Delphi\\5.0\\Known Packages";
  api_.PutString(kHkcu, known, "C:\\D5\\Bin\\dclstd50.bpl", "Standard");
  api_.PutString(kHkcu, known, "C:\\Comp\\Lib\\qvn.bpl", "Quorvane");
  api_.PutString(kHkcu, known, "$(DELPHI)\\Lib\\x.bpl", "X");
  TRegistry reg(api_);
  {
    const std::string other = "Software\\qvnTest";
    for (const char* name : {"zeta", "Alpha", "beta", "_x"}) api_.PutString(kHkcu, other, name, "");
    TRegistry sorted(api_);
    ASSERT_TRUE(sorted.OpenKey(other));
    std::vector<std::string> names;
    sorted.GetValueNames(&names);
    EXPECT_EQ(std::vector<std::string>({"_x", "Alpha", "beta", "zeta"}), names);
  }
  ASSERT_TRUE(reg.OpenKey(known));
  std::vector<std::string> names = {"stale"};
  reg.GetValueNames(&names);
  // Enumerated by name, case-insensitively, whatever the creation order.
  const std::vector<std::string> expected = {"$(DELPHI)\\Lib\\x.bpl", "C:\\Comp\\Lib\\qvn.bpl",
                                             "C:\\D5\\Bin\\dclstd50.bpl"};
  EXPECT_EQ(expected, names);
  EXPECT_TRUE(reg.DeleteValue("c:\\comp\\lib\\QVN.BPL"));
  EXPECT_FALSE(reg.DeleteValue("C:\\Comp\\Lib\\qvn.bpl"));
  EXPECT_EQ(expected, names);
  EXPECT_EQ(2u, api_.Values(kHkcu, known).size());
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
