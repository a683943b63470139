// The Win32 registry layer against the real registry (run under Wine), where
// it goes beyond what the in-memory double models: the cases both must
// honour are the contract suite in tests/contract.
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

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
    // A link goes as itself: RegDeleteKeyW would delete what it points at.
    // The last made first, so that a key goes after those below it.
    for (auto it = subkeys_.rbegin(); it != subkeys_.rend(); ++it) {
      const std::wstring& name = *it;
      HKEY sub = nullptr;
      if (RegOpenKeyExW(key_, name.c_str(), REG_OPTION_OPEN_LINK, DELETE, &sub) != ERROR_SUCCESS)
        continue;
      using DeleteKey = LONG(WINAPI*)(HANDLE);
      if (const auto delete_key = SystemExport<DeleteKey>("ntdll.dll", "NtDeleteKey"))
        delete_key(sub);
      RegCloseKey(sub);
    }
    RegCloseKey(key_);
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
  }
  // A subkey of kKey, noted for TearDown; with a target (a key's full
  // name), a registry link to it, as a user can make one in his own hive.
  void MakeSubkey(const std::wstring& name, const wchar_t* target = nullptr) {
    HKEY sub = nullptr;
    ASSERT_EQ(
        ERROR_SUCCESS,
        RegCreateKeyExW(key_, name.c_str(), 0, nullptr,
                        target ? REG_OPTION_CREATE_LINK : REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS | (target ? KEY_CREATE_LINK : 0), nullptr, &sub, nullptr));
    subkeys_.push_back(name);
    if (target) {
      EXPECT_EQ(ERROR_SUCCESS,
                RegSetValueExW(sub, L"SymbolicLinkValue", 0, REG_LINK,
                               reinterpret_cast<const BYTE*>(target),
                               static_cast<DWORD>(wcslen(target) * sizeof(wchar_t))));
    }
    RegCloseKey(sub);
  }
  void PutIn(const std::wstring& subkey, const wchar_t* name, DWORD type, const wchar_t* text) {
    HKEY sub = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_, subkey.c_str(), 0, KEY_SET_VALUE, &sub));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(sub, name, 0, type, reinterpret_cast<const BYTE*>(text),
                                            static_cast<DWORD>(wcslen(text) * sizeof(wchar_t))));
    RegCloseKey(sub);
  }
  // RegistryKey::OpenKey's answer for kKey\\name, and whether the registry
  // itself finds that key.
  Win32Error Open(const std::string& name, bool* registry_finds = nullptr,
                  Win32Registry* registry = nullptr) {
    Registry& api = registry ? *registry : api_;
    const std::string path = std::string(kKey) + "\\" + name;
    if (registry_finds) {
      HKEY plain = nullptr;
      *registry_finds =
          RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &plain) == ERROR_SUCCESS;
      if (*registry_finds) RegCloseKey(plain);
    }
    RegistryKey key = 0;
    const Win32Error rc = api.OpenKey(RootKey::kCurrentUser, path, kKeyRead, &key);
    EXPECT_EQ(rc == 0, key != 0);
    api.CloseKey(key);
    return rc;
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

  // The full name of kKey\\name as NtQueryKey gives it.
  std::wstring FullName(const std::wstring& name) {
    HKEY root = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenCurrentUser(KEY_QUERY_VALUE, &root));
    using QueryKey = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const auto query = SystemExport<QueryKey>("ntdll.dll", "NtQueryKey");
    EXPECT_NE(nullptr, query);
    ULONG buffer[256] = {}, got = 0;
    EXPECT_EQ(0, query(root, 3, buffer, sizeof buffer, &got));
    RegCloseKey(root);
    return std::wstring(reinterpret_cast<const wchar_t*>(buffer + 1), buffer[0] / sizeof(wchar_t)) +
           L"\\Software\\qvnTest\\Win32Registry\\" + name;
  }

  HKEY key_ = nullptr;
  std::vector<std::wstring> subkeys_;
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

// Whatever key the registry finds under a name asked for in another letter
// case, the link check takes as the one asked for, in any script: it
// compares the kernel's UTF-16 name with the path widened from the ANSI
// code page, by the registry's own upper-casing, never ASCII alone and
// never byte by byte (code page 932's second bytes include that of "\\").
// Each name runs where the ANSI code page holds it: the Latin-1 one on
// 1252, the others on 932 (win32_registry_wine_cp932).
TEST_F(Win32RegistryTest, KeysOpenUnderAnyLetterCaseOfTheirNameInAnyScript) {
  struct Case {
    const wchar_t* stored;
    const wchar_t* asked;
  } cases[] = {
      {L"Known Packages", L"KNOWN packages"},
      {L"\u00c4rger", L"\u00e4RGER"},                  // Latin-1 letters
      {L"\u0391\u03b2\u0393", L"\u03b1\u0392\u03b3"},  // Greek
      {L"\uff21\uff42", L"\uff41\uff22"},              // full-width Latin
      {L"\u8868\u30bd", L"\u8868\u30bd"},              // second bytes 0x5C in code page 932
  };
  int ran = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.asked)));
    char ansi[64] = {};
    BOOL lossy = FALSE;
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, c.asked, -1, ansi, sizeof ansi, nullptr,
                            &lossy) <= 0 ||
        lossy)
      continue;
    MakeSubkey(c.stored);
    bool registry_finds = false;
    const Win32Error rc = Open(ansi, &registry_finds);
    if (!registry_finds) continue;  // Wine folds fewer scripts than Windows
    ++ran;
    EXPECT_EQ(0u, rc);
  }
  EXPECT_LE(2, ran);
}

// A key is a link by its "SymbolicLinkValue" of type REG_LINK, wherever it
// points: at nothing (a link the registry cannot follow still opens as
// itself), or at a key of the user's own. A key that holds such a value
// without having been made a link is refused too: the registry gives no
// way to tell the two apart. The name alone, of another type, makes no link.
TEST_F(Win32RegistryTest, AKeyWithALinkValueIsRefusedWhereverItPoints) {
  wchar_t own[512] = L"";
  {
    HKEY root = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenCurrentUser(KEY_QUERY_VALUE, &root));
    using QueryKey = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const auto query = SystemExport<QueryKey>("ntdll.dll", "NtQueryKey");
    ASSERT_NE(nullptr, query);
    ULONG buffer[256] = {}, got = 0;
    ASSERT_EQ(0, query(root, 3, buffer, sizeof buffer, &got));
    RegCloseKey(root);
    wcsncpy(own, reinterpret_cast<const wchar_t*>(buffer + 1), buffer[0] / sizeof(wchar_t));
    wcscat(own, L"\\Software\\qvnTest\\Win32Registry\\Plain");
  }
  MakeSubkey(L"Plain");
  MakeSubkey(L"Dangling", L"\\REGISTRY\\MACHINE\\Software\\qvnTest\\Nowhere");
  MakeSubkey(L"Own", own);
  MakeSubkey(L"Marked");
  PutIn(L"Marked", L"SymbolicLinkValue", REG_LINK, L"\\REGISTRY\\MACHINE\\Software");
  MakeSubkey(L"Named");
  PutIn(L"Named", L"SymbolicLinkValue", REG_SZ, L"\\REGISTRY\\MACHINE\\Software");
  EXPECT_EQ(0u, Open("Plain"));
  EXPECT_EQ(kErrorCantAccessFile, Open("Dangling"));
  EXPECT_EQ(kErrorCantAccessFile, Open("Own"));
  EXPECT_EQ(kErrorCantAccessFile, Open("Marked"));
  EXPECT_EQ(0u, Open("Named"));
}

// Stand-ins for NtQueryKey: one that does not know the class asked for,
// as Windows 2000 may not know KeyNameInformation, and one that names no
// key at all.
LONG WINAPI UnknownClassQueryKey(HANDLE, int, void*, ULONG, ULONG*) {
  return static_cast<LONG>(0xC0000003);  // STATUS_INVALID_INFO_CLASS
}
LONG WINAPI FailingQueryKey(HANDLE, int, void*, ULONG, ULONG*) {
  return static_cast<LONG>(0xC0000022);  // STATUS_ACCESS_DENIED
}

// A key is the one asked for only by its full name, whichever call gives
// it: NtQueryKey, or the object manager where NtQueryKey does not know the
// class; a name longer than the first answer holds is asked again.
// A link at the last level is refused by its value, a link on the way by
// the name. Where no name can be had, no key is taken.
TEST_F(Win32RegistryTest, KeysAreToldByTheirFullNameWhicheverCallGivesIt) {
  // Its full name takes more than NtQueryKey's first 512 bytes, while its
  // path still fits what RegOpenKeyExA converts (Wine: MAX_PATH).
  const std::wstring long_name(200, L'k');
  MakeSubkey(L"Plain");
  MakeSubkey(L"Plain\\Below");
  MakeSubkey(long_name);
  MakeSubkey(L"Via", FullName(L"Plain").c_str());
  MakeSubkey(L"Marked");
  PutIn(L"Marked", L"SymbolicLinkValue", REG_LINK, L"\\REGISTRY\\MACHINE\\Software");
  const std::string long_ansi(200, 'k');
  const struct {
    const char* what;
    std::string name;
    Win32Error by_name, when_nothing_names_it;
  } cases[] = {
      {"a key", "Plain", 0, kErrorCantAccessFile},
      {"a key below it", "Plain\\Below", 0, kErrorCantAccessFile},
      {"a key of a long name", long_ansi, 0, kErrorCantAccessFile},
      {"a key reached through a link", "Via\\Below", kErrorCantAccessFile, kErrorCantAccessFile},
      {"a link", "Via", kErrorCantAccessFile, kErrorCantAccessFile},
      {"a key with a link's value", "Marked", kErrorCantAccessFile, kErrorCantAccessFile},
  };
  Win32Registry object_manager(UnknownClassQueryKey);
  Win32Registry no_names(FailingQueryKey);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.by_name, Open(c.name));
    EXPECT_EQ(c.by_name, Open(c.name, nullptr, &object_manager));
    EXPECT_EQ(c.when_nothing_names_it, Open(c.name, nullptr, &no_names));
  }
}

// The rule of the names alone, over names as the kernel writes them.
TEST(Win32RegistryNameTest, AKeyIsTheUsersByItsHivesNameAndThePathsLevels) {
  const std::u16string hive = u"\\REGISTRY\\USER\\S-1-5-21-1-2-3-1000";
  const struct {
    const char* what;
    std::u16string key, root, path;
    bool users;
  } cases[] = {
      {"the key asked for", hive + u"\\Software\\Borland", hive, u"Software\\Borland", true},
      {"in another letter case, as Wine writes the hive",
       u"\\REGISTRY\\User\\S-1-5-21-1-2-3-1000\\software\\BORLAND", hive, u"Software\\Borland",
       true},
      {"empty levels are none", hive + u"\\Software\\Borland", hive, u"\\Software\\\\Borland\\",
       true},
      {"a key where a link on the way led", hive + u"\\Software\\Elsewhere", hive,
       u"Software\\Borland", false},
      {"a level more", hive + u"\\Software\\Borland\\5.0", hive, u"Software\\Borland", false},
      {"a level less", hive + u"\\Software", hive, u"Software\\Borland", false},
      {"a key of another user's hive", u"\\REGISTRY\\USER\\S-1-5-21-1-2-3-1001\\Software", hive,
       u"Software", false},
      {"below a root that is the machine's",
       u"\\REGISTRY\\MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
       u"\\REGISTRY\\MACHINE\\SOFTWARE", u"Microsoft\\Windows\\CurrentVersion\\Run", false},
      {"below the users' key itself", u"\\REGISTRY\\USER\\.DEFAULT", u"\\REGISTRY\\USER\\",
       u".DEFAULT", false},
      {"where neither name could be had", u"", u"", u"", false},
      {"where the root's name could not be had", hive + u"\\Software", u"", hive + u"\\Software",
       false},
      {"where the key's name could not be had", u"", hive, u"Software", false},
  };
  const SystemExports exports;
  for (const auto& c : cases)
    EXPECT_EQ(c.users, IsUserKeyName(exports, c.key, c.root, c.path)) << c.what;
}

// Where NtQueryKey cannot name a key (Windows 2000 may not know its
// KeyNameInformation), the object manager's name stands in: the same full
// name, the user's hive's and then the path.
TEST_F(Win32RegistryTest, TheObjectManagerNamesAKeyAsNtQueryKeyDoes) {
  const SystemExports exports;
  const std::u16string name = KeyObjectName(exports, key_);
  const std::u16string users = u"\\REGISTRY\\USER\\S-1-5-";
  ASSERT_GT(name.size(), users.size());
  for (size_t i = 0; i < users.size(); ++i) EXPECT_EQ(towupper(users[i]), towupper(name[i])) << i;
  const std::u16string tail = u"\\Software\\qvnTest\\Win32Registry";
  ASSERT_GT(name.size(), tail.size());
  EXPECT_EQ(tail, name.substr(name.size() - tail.size()));
  EXPECT_TRUE(KeyObjectName(exports, nullptr).empty());
}

}  // namespace
}  // namespace qvn
