// The Win32 registry layer against the real registry (run under Wine), where
// it goes beyond what the in-memory double models: the cases both must
// honour are the contract suite in tests/contract.
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace {

const char kKey[] = "Software\\qvnTest\\Win32Registry";

class Win32RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key_, nullptr));
  }
  void TearDown() override {
    RegCloseKey(key_);
    // Values go with the key; the key has no subkeys.
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
  }
  void Put(const char* name, DWORD type, const std::string& data) {
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())));
  }
  std::string Raw(const char* name, DWORD* type) {
    char buffer[512];
    DWORD size = sizeof buffer;
    if (RegQueryValueExA(key_, name, nullptr, type, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
      return "<missing>";
    return std::string(buffer, size);
  }

  HKEY key_ = nullptr;
  Win32Registry api_;
};

// The key's longest name is counted in UTF-16 characters, but on a
// double-byte code page its ANSI form takes up to two bytes for each: such a
// name is still enumerated, and a registration under it can be taken out.
// It runs where the ANSI code page is one (win32_registry_wine_cp932).
TEST_F(Win32RegistryTest, DoubleByteNamesAreEnumerated) {
  CPINFO info;
  if (!GetCPInfo(CP_ACP, &info) || info.MaxCharSize < 2)
    GTEST_SKIP() << "the ANSI code page " << GetACP() << " has one byte a character";
  // "C:\<2 kanji>\<7 katakana>\qvn.bpl": 21 characters, 30 bytes in code page 932.
  const wchar_t wide[] = L"C:\\\x90fd\x5e02\\\x30b3\x30f3\x30dd\x30fc\x30cd\x30f3\x30c8\\qvn.bpl";
  char ansi[128] = {};
  ASSERT_LT(0, WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi, nullptr, nullptr));
  ASSERT_GT(strlen(ansi), wcslen(wide) + 1) << "longer than a buffer counted in characters";
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExW(key_, wide, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Q"),
                           2 * sizeof(wchar_t)));
  Put("a.bpl", REG_SZ, std::string("A\0", 2));
  RegistryKey key = 0;
  ASSERT_EQ(0, api_.OpenKey(RootKey::kCurrentUser, kKey, kKeyAllAccess, &key));
  std::vector<std::string> names;
  EXPECT_EQ(0, api_.GetValueNames(key, &names));
  EXPECT_EQ(std::vector<std::string>({"a.bpl", ansi}), names);
  EXPECT_EQ(0, api_.DeleteValue(key, ansi));
  api_.CloseKey(key);
  DWORD type;
  EXPECT_EQ("<missing>", Raw(ansi, &type));
}

}  // namespace
}  // namespace qvn
