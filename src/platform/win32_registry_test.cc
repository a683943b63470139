// The Win32 registry layer against the real registry (run under Wine): the
// behaviour the in-memory double promises must hold here too.
#include "platform/win32_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

#include "platform/exceptions.h"
#include "platform/win32_platform.h"
#include "platform/win32_windows.h"
#include "registry/registry.h"

namespace qvn {
namespace {

const char kKey[] = "Software\\qvnTest\\Win32Registry";

// Gives each test an empty key of its own under HKEY_CURRENT_USER. Put and Raw go through key_
// straight to the Win32 calls, so what TRegistry reads or writes is checked by a path that does
// not pass through it.
class Win32RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what an interrupted run may have left; the result is ignored because the key is
    // normally absent.
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key_, nullptr));
  }
  void TearDown() override {
    RegCloseKey(key_);
    // Values go with the key; the key has no subkeys.
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
  }
  // Stores the bytes exactly as given, so each test decides whether the data carries a closing
  // NUL.
  void Put(const char* name, DWORD type, const std::string& data) {
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())));
  }
  // Returns the stored bytes with any NUL among them, up to 512; every failure, not only an absent
  // value, gives "<missing>".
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

TEST_F(Win32RegistryTest, OpensExistingKeysOnlyAndNeverCreates) {
  TRegistry reg(api_);
  EXPECT_FALSE(reg.OpenKey("Software\\qvnTest\\Win32Registry\\Missing"));
  // The probe asks Win32 directly whether the failed open left a key behind.
  HKEY probe;
  EXPECT_NE(ERROR_SUCCESS,
            RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\qvnTest\\Win32Registry\\Missing", 0,
                          KEY_READ, &probe));
  // Key names match without regard to case.
  EXPECT_TRUE(reg.OpenKey("SOFTWARE\\QVNTEST\\win32registry"));
}

TEST_F(Win32RegistryTest, ReadStringByType) {
  Put("sz", REG_SZ, std::string("C:\\Lib\0", 7));
  // Four bytes with a NUL in the middle: the text ends at the first NUL, so "b" is dropped.
  Put("cut", REG_SZ, std::string("a\0b\0", 4));
  Put("expand", REG_EXPAND_SZ, std::string("%WINDIR%\\Help\0", 14));
  // A value with no data reads as empty before its type is looked at, so even a REG_DWORD does not
  // raise here.
  Put("empty dword", REG_DWORD, "");
  Put("dword", REG_DWORD, std::string("\1\0\0\0", 4));
  Put("binary", REG_BINARY, "xy");
  Put("multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
  TRegistry reg(api_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  EXPECT_EQ("C:\\Lib", reg.ReadString("SZ"));
  EXPECT_EQ("a", reg.ReadString("cut"));
  EXPECT_EQ("%WINDIR%\\Help", reg.ReadString("expand"));
  EXPECT_EQ("", reg.ReadString("empty dword"));
  EXPECT_EQ("", reg.ReadString("missing"));
  // These hold data of a type other than REG_SZ and REG_EXPAND_SZ, so each must raise;
  // REG_MULTI_SZ is refused too.
  for (const char* name : {"dword", "binary", "multi"}) {
    try {
      reg.ReadString(name);
      ADD_FAILURE() << name;
    } catch (const ERegistryException& e) {
      EXPECT_EQ(std::string("Invalid data type for '") + name + "'", e.Message());
    }
  }
}

TEST_F(Win32RegistryTest, WriteStringStoresRegSzWithItsNul) {
  // The value starts as REG_EXPAND_SZ to show that writing replaces the type as well as the text.
  Put("Browsing Path", REG_EXPAND_SZ, std::string("%X%\0", 4));
  TRegistry reg(api_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  reg.WriteString("Browsing Path", "%X%;C:\\Src");
  reg.WriteString("Empty", "");
  DWORD type = 0;
  // Ten characters and the closing NUL make 11 bytes.
  EXPECT_EQ(std::string("%X%;C:\\Src\0", 11), Raw("Browsing Path", &type));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  // An empty text is still stored as one NUL byte, not as a value without data.
  EXPECT_EQ(std::string("\0", 1), Raw("Empty", &type));
}

TEST_F(Win32RegistryTest, ValueNamesWithBackslashesSortedByName) {
  Put("C:\\D5\\Bin\\dclstd50.bpl", REG_SZ, std::string("S\0", 2));
  Put("C:\\Comp\\Lib\\qvn.bpl", REG_SZ, std::string("Q\0", 2));
  Put("$(DELPHI)\\Lib\\x.bpl", REG_SZ, std::string("X\0", 2));
  TRegistry reg(api_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  // The old entry must vanish, since the list is replaced and not appended to.
  std::vector<std::string> names = {"stale"};
  reg.GetValueNames(&names);
  // Enumerated by name, case-insensitively, whatever the creation order.
  const std::vector<std::string> expected = {"$(DELPHI)\\Lib\\x.bpl", "C:\\Comp\\Lib\\qvn.bpl",
                                             "C:\\D5\\Bin\\dclstd50.bpl"};
  EXPECT_EQ(expected, names);
  EXPECT_TRUE(reg.DeleteValue("c:\\comp\\lib\\QVN.BPL"));
  // The first call removed the value although its case differed, so the second finds nothing to
  // delete.
  EXPECT_FALSE(reg.DeleteValue("C:\\Comp\\Lib\\qvn.bpl"));
  DWORD type;
  EXPECT_EQ("<missing>", Raw("C:\\Comp\\Lib\\qvn.bpl", &type));
}

TEST_F(Win32RegistryTest, EnumerationIgnoresCase) {
  Put("zeta", REG_SZ, std::string("\0", 1));
  Put("Alpha", REG_SZ, std::string("\0", 1));
  Put("beta", REG_SZ, std::string("\0", 1));
  // The underscore (5F) lies between the upper-case letters (from 41) and the lower-case ones
  // (from 61), so finding it first shows that names are folded to lower case for sorting.
  Put("_x", REG_SZ, std::string("\0", 1));
  TRegistry reg(api_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  std::vector<std::string> names;
  reg.GetValueNames(&names);
  EXPECT_EQ(std::vector<std::string>({"_x", "Alpha", "beta", "zeta"}), names);
}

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
  // 30 bytes against 21 characters and a NUL, 22 in all: a buffer sized by the character count
  // would be too short for this name.
  ASSERT_GT(strlen(ansi), wcslen(wide) + 1) << "longer than a buffer counted in characters";
  // Set through the W call so that the name reaches the registry in UTF-16; the data is "Q" and
  // its NUL.
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExW(key_, wide, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Q"),
                           2 * sizeof(wchar_t)));
  Put("a.bpl", REG_SZ, std::string("A\0", 2));
  TRegistry reg(api_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  std::vector<std::string> names;
  reg.GetValueNames(&names);
  EXPECT_EQ(std::vector<std::string>({"a.bpl", ansi}), names);
  // The name as enumerated must also work for deletion, which takes it back through the code page.
  EXPECT_TRUE(reg.DeleteValue(ansi));
  DWORD type;
  EXPECT_EQ("<missing>", Raw(ansi, &type));
}

TEST_F(Win32RegistryTest, ReadOnlyOpenRefusesWrites) {
  TRegistry reg(api_);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  // The open itself succeeds; the refusal comes at the write, because read access does not include
  // the right to set values.
  EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException);
}

TEST(Win32LocaleTest, UpperCaseAndCompareText) {
  Win32Locale locale;
  EXPECT_EQ("C:\\COMP\\QVN.BPL", locale.AnsiUpperCase("c:\\Comp\\qvn.bpl"));
  EXPECT_EQ(0, locale.AnsiCompareText(":include qvn.toc", ":Include QVN.TOC"));
  // A trailing space counts as a difference, so callers must trim first if it should not.
  EXPECT_NE(0, locale.AnsiCompareText(":Include qvn.toc ", ":Include qvn.toc"));
  EXPECT_NE(0, locale.AnsiCompareText("a", "b"));
}

}  // namespace
}  // namespace qvn
