#include "registry_contract.h"

#include <vector>

#include "base/exceptions.h"
#include "platform/utf16.h"
#include "registry/registry.h"

namespace qvn {
namespace {

constexpr const char* kKey = RegistryBackend::kContractKey;

TEST_P(RegistryContractTest, OpensExistingKeysOnlyAndNeverCreatesOne) {
  const std::string missing = std::string(kKey) + "\\Missing";
  {
    TRegistry reg(backend_->api(), warnings_, system_);
    EXPECT_FALSE(reg.OpenKey(missing));
    EXPECT_FALSE(reg.OpenKeyReadOnly(missing));
  }
  RegistryKey key = 0;
  EXPECT_NE(0, backend_->api().OpenKey(RootKey::kCurrentUser, missing, kKeyRead, &key));
  TRegistry reg(backend_->api(), warnings_, system_);
  EXPECT_TRUE(reg.OpenKey("SOFTWARE\\QVNTEST\\contract"));
}

TEST_P(RegistryContractTest, ReadStringByTypeAndSize) {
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
  for (const Case& c : cases) backend_->Put(c.name, c.type, c.data);
  TRegistry reg(backend_->api(), warnings_, system_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  EXPECT_EQ("", reg.ReadString("missing"));
  EXPECT_EQ("C:\\Lib", reg.ReadString("SZ"));  // names ignore case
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

// A value that is not there is told apart from one that cannot be read by
// its code alone, which TRegistry takes for an empty text where any other
// failure raises; and a change refused answers as Windows does.
TEST_P(RegistryContractTest, FailuresAnswerWithTheCodesWindowsGives) {
  Registry& api = backend_->api();
  backend_->Put("there", kRegSz, std::string("x\0", 2));
  RegistryKey key = 0;
  ASSERT_EQ(kErrorSuccess, api.OpenKey(RootKey::kCurrentUser, kKey, kKeyRead, &key));
  uint32_t type = kRegNone;
  std::string data;
  std::u16string units;
  EXPECT_EQ(kErrorFileNotFound, api.QueryValue(key, "missing", &type, &data));
  EXPECT_EQ(kErrorFileNotFound, api.QueryValueW(key, "missing", &type, &units));
  EXPECT_EQ(kErrorAccessDenied, api.SetValue(key, "there", kRegSz, std::string("y\0", 2)));
  EXPECT_EQ(kErrorAccessDenied, api.SetValueW(key, "there", kRegSz, u"y"));
  EXPECT_EQ(kErrorAccessDenied, api.DeleteValue(key, "there"));
  api.CloseKey(key);
  ASSERT_EQ(kErrorSuccess, api.OpenKey(RootKey::kCurrentUser, kKey, kKeyAllAccess, &key));
  EXPECT_EQ(kErrorFileNotFound, api.DeleteValue(key, "missing"));
  EXPECT_EQ(kErrorSuccess, api.DeleteValue(key, "there"));
  EXPECT_EQ(kErrorFileNotFound, api.DeleteValue(key, "there"));
  api.CloseKey(key);
}

// Every value is read whole in one call of the interface, however large:
// beyond any first guess of a buffer, text and bytes alike, through the A
// and the W calls. Data of an odd size comes through the W calls in units
// whose last one holds the odd byte in its low half.
TEST_P(RegistryContractTest, ValuesOfAnySizeAreReadWhole) {
  std::string long_text;
  for (int i = 0; long_text.size() < 100000; ++i) long_text += ";C:\\Dir" + std::to_string(i);
  std::string bytes;
  for (int i = 0; i < 70001; ++i) bytes += static_cast<char>(i * 7);
  backend_->Put("long", kRegSz, long_text + '\0');
  backend_->Put("bytes", kRegBinary, bytes);
  backend_->Put("odd", kRegBinary, "xyz");
  TRegistry reg(backend_->api(), warnings_, system_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  EXPECT_EQ(long_text, reg.ReadString("long"));
  EXPECT_EQ(std::u16string(long_text.begin(), long_text.end()), reg.ReadStringW("long"));
  RegistryKey key = 0;
  ASSERT_EQ(kErrorSuccess, backend_->api().OpenKey(RootKey::kCurrentUser, kKey, kKeyRead, &key));
  uint32_t type = kRegNone;
  std::string data;
  std::u16string units;
  EXPECT_EQ(kErrorSuccess, backend_->api().QueryValue(key, "bytes", &type, &data));
  EXPECT_EQ(kRegBinary, type);
  EXPECT_TRUE(bytes == data) << data.size();
  EXPECT_EQ(kErrorSuccess, backend_->api().QueryValueW(key, "bytes", &type, &units));
  EXPECT_TRUE(Utf16FromBytes(bytes) == units) << units.size();
  EXPECT_EQ(kErrorSuccess, backend_->api().QueryValueW(key, "odd", &type, &units));
  EXPECT_EQ(std::u16string({u'x' | u'y' << 8, u'z'}), units);
  backend_->api().CloseKey(key);
}

TEST_P(RegistryContractTest, WriteStringStoresRegSzWithItsNul) {
  backend_->Put("Browsing Path", kRegExpandSz, std::string("%X%\0", 4));
  TRegistry reg(backend_->api(), warnings_, system_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  reg.WriteString("Browsing Path", "%X%;C:\\Src");
  reg.WriteString("Empty", "");
  uint32_t type = kRegNone;
  std::string data;
  ASSERT_TRUE(backend_->Raw("Browsing Path", &type, &data));
  EXPECT_EQ(kRegSz, type);
  EXPECT_EQ(std::string("%X%;C:\\Src\0", 11), data);
  ASSERT_TRUE(backend_->Raw("Empty", &type, &data));
  EXPECT_EQ(std::string("\0", 1), data);
}

TEST_P(RegistryContractTest, ValueNamesAreACopySortedByNameIgnoringCase) {
  // Wine enumerates by name, folded to lower case, whatever the creation
  // order; the double does the same.
  for (const char* name : {"zeta", "C:\\D5\\Bin\\dclstd50.bpl", "Alpha", "C:\\Comp\\Lib\\qvn.bpl",
                           "beta", "$(DELPHI)\\Lib\\x.bpl", "_x"})
    backend_->Put(name, kRegSz, std::string("\0", 1));
  TRegistry reg(backend_->api(), warnings_, system_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  std::vector<std::string> names = {"stale"};
  reg.GetValueNames(&names);
  const std::vector<std::string> expected = {
      "$(DELPHI)\\Lib\\x.bpl",     "_x",  "Alpha", "beta", "C:\\Comp\\Lib\\qvn.bpl",
      "C:\\D5\\Bin\\dclstd50.bpl", "zeta"};
  EXPECT_EQ(expected, names);
  EXPECT_TRUE(reg.DeleteValue("c:\\comp\\lib\\QVN.BPL"));
  EXPECT_FALSE(reg.DeleteValue("C:\\Comp\\Lib\\qvn.bpl"));
  uint32_t type;
  std::string data;
  EXPECT_FALSE(backend_->Raw("C:\\Comp\\Lib\\qvn.bpl", &type, &data));
  EXPECT_EQ(expected, names);  // the list taken before is a copy
}

TEST_P(RegistryContractTest, ReadOnlyOpenRefusesWrites) {
  TRegistry reg(backend_->api(), warnings_, system_);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
  EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException);
  uint32_t type;
  std::string data;
  EXPECT_FALSE(backend_->Raw("x", &type, &data));
}

// The W calls see what the A calls wrote and the other way round. Text
// beyond the ANSI code page goes in and comes out through the W calls
// unchanged, while the A calls see a "?" for each such character (Korean,
// which neither code page 1252 nor 932 holds).
TEST_P(RegistryContractTest, WideStringsAgreeWithTheAnsiOnes) {
  backend_->Put("ansi", kRegSz, std::string("C:\\Lib\0", 7));
  backend_->Put("expand", kRegExpandSz, std::string("%X%\0;b\0", 7));
  backend_->Put("no data", kRegSz, "");
  backend_->Put("dword", kRegDword, std::string("\1\0\0\0", 4));
  TRegistry reg(backend_->api(), warnings_, system_);
  ASSERT_TRUE(reg.OpenKey(kKey));
  EXPECT_EQ(u"C:\\Lib", reg.ReadStringW("ANSI"));
  EXPECT_EQ(u"%X%", reg.ReadStringW("expand"));
  EXPECT_EQ(u"", reg.ReadStringW("no data"));
  EXPECT_EQ(u"", reg.ReadStringW("missing"));
  try {
    reg.ReadStringW("dword");
    ADD_FAILURE() << "no exception";
  } catch (const ERegistryException& e) {
    EXPECT_EQ("Invalid data type for 'dword'", e.Message());
  }

  const std::u16string foreign = u"$(DELPHI)\\Lib;C:\\\ud55c\uad6d\\Lib";
  reg.WriteStringW("Search Path", foreign);
  EXPECT_EQ(foreign, reg.ReadStringW("search path"));
  EXPECT_EQ("$(DELPHI)\\Lib;C:\\??\\Lib", reg.ReadString("Search Path"));
  uint32_t type = kRegNone;
  std::u16string units;
  RegistryKey key = 0;
  ASSERT_EQ(kErrorSuccess, backend_->api().OpenKey(RootKey::kCurrentUser, kKey, kKeyRead, &key));
  EXPECT_EQ(kErrorSuccess, backend_->api().QueryValueW(key, "Search Path", &type, &units));
  backend_->api().CloseKey(key);
  EXPECT_EQ(kRegSz, type);
  EXPECT_EQ(foreign + u'\0', units);  // UTF-16 with its NUL

  reg.WriteStringW("Empty", u"");
  std::string data;
  ASSERT_TRUE(backend_->Raw("Empty", &type, &data));
  EXPECT_EQ(kRegSz, type);
  EXPECT_EQ(std::string("\0", 1), data);
}

// A key of the user's that is a registry link, or that is reached through
// one at any level, is refused with its own code and counts as missing: the
// key it stands for (one of the machine's, which an elevated run may write)
// is neither opened nor changed, and the refusal is named. An ordinary key
// opens, whatever the letter case of the path asked for, as before; a
// missing key behind a link is just missing; the machine's keys are opened
// as they are.
TEST_P(RegistryContractTest, TheUsersKeysOpenThroughNoLink) {
  const std::string key = kKey;
  const std::string run = std::string(RegistryBackend::kMachineKey) + "\\Run";
  backend_->MakeKey("Known Packages");
  backend_->MakeKey("Deeper\\Library");
  backend_->MakeLinkToMachine("Linked", run);
  backend_->MakeLinkToMachine("Via", RegistryBackend::kMachineKey);
  struct Case {
    const char* what;
    std::string path;
    Win32Error expected;
  } cases[] = {
      {"an ordinary key", key + "\\Known Packages", kErrorSuccess},
      {"the same in another letter case", "SOFTWARE\\qvntest\\CONTRACT\\known PACKAGES",
       kErrorSuccess},
      {"a key two levels down", key + "\\deeper\\LIBRARY", kErrorSuccess},
      {"a link to a key of the machine's", key + "\\Linked", kErrorCantAccessFile},
      {"the same in another letter case", key + "\\LINKED", kErrorCantAccessFile},
      {"a key reached through a link", key + "\\Via\\Run", kErrorCantAccessFile},
      {"a missing key behind a link", key + "\\Via\\Missing", kErrorFileNotFound},
  };
  Registry& api = backend_->api();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const uint32_t access : {kKeyRead, kKeyAllAccess}) {
      RegistryKey opened = 0;
      EXPECT_EQ(c.expected, api.OpenKey(RootKey::kCurrentUser, c.path, access, &opened));
      EXPECT_EQ(c.expected == kErrorSuccess, opened != 0);
      api.CloseKey(opened);
    }
    system_.debug_output.clear();
    TRegistry reg(api, warnings_, system_);
    const bool opened = reg.OpenKey(c.path);
    EXPECT_EQ(c.expected == kErrorSuccess, opened);
    std::vector<std::string> named;
    if (c.expected == kErrorCantAccessFile)
      named.push_back("qvnSetup: HKCU\\" + c.path +
                      " is a registry link, or is reached through one, or cannot be told from "
                      "one: it is passed over as a key that is missing.");
    EXPECT_EQ(named, system_.debug_output);
    EXPECT_EQ("", reg.ReadString("target"));
    if (opened) {
      reg.WriteString("C:\\Q\\qvn.bpl", "Quorvane");
      EXPECT_EQ("Quorvane", reg.ReadString("c:\\q\\QVN.BPL"));
    }
  }
  EXPECT_EQ(run, backend_->MachineTarget(run));
  TRegistry machine(api, warnings_, system_);
  machine.SetRootKey(RootKey::kLocalMachine);
  ASSERT_TRUE(machine.OpenKeyReadOnly(run));
  EXPECT_EQ(run, machine.ReadString("TARGET"));
  std::vector<std::string> names;
  machine.GetValueNames(&names);
  EXPECT_EQ(std::vector<std::string>{"target"}, names);
}

}  // namespace
}  // namespace qvn
