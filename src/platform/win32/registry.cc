#include "platform/win32/registry.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/text.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace {

HKEY Handle(RegistryKey key) { return reinterpret_cast<HKEY>(key); }

// Bytes that hold most values the tool reads (a folder, a list of a few),
// so that a read is one call, one round trip to the wineserver under Wine.
constexpr DWORD kFirstReadSize = 512;

// Reads a value whole into data, a string of bytes or of UTF-16 units,
// through query (RegQueryValueExA or W): a value larger than the buffer is
// read again into one of the size the registry asks for, also when another
// program made it larger in between. The buffer only grows, so the reads
// end.
template <typename Text, typename Query>
Win32Error ReadWhole(Query query, uint32_t* type, Text* data) {
  constexpr DWORD kUnit = sizeof(typename Text::value_type);
  Text buffer;
  DWORD size = kFirstReadSize;
  for (;;) {
    buffer.assign((size + kUnit - 1) / kUnit, 0);
    const DWORD capacity = static_cast<DWORD>(buffer.size() * kUnit);
    DWORD got_type = REG_NONE;
    DWORD got = capacity;
    const LONG rc = query(&got_type, reinterpret_cast<BYTE*>(&buffer[0]), &got);
    *type = got_type;
    if (rc == ERROR_MORE_DATA) {
      size = got > capacity ? got : 2 * capacity;
      continue;
    }
    if (rc != ERROR_SUCCESS) return static_cast<Win32Error>(rc);
    // An odd size in units: the last one holds the odd byte in its low half.
    buffer.resize((got + kUnit - 1) / kUnit);
    data->swap(buffer);
    return kErrorSuccess;
  }
}

}  // namespace

// The object manager's name of an open key: the same full name, asked of
// NtQueryObject (ObjectNameInformation, ntdll since Windows NT 3.1), where
// NtQueryKey does not know KeyNameInformation (which Windows 2000 may
// lack). A counted UTF-16 string, then its units.
std::u16string KeyObjectName(const SystemExports& exports, void* key) {
  const auto query = exports.query_object;
  if (!query) return std::u16string();
  std::vector<ULONG_PTR> buffer(160);
  for (int tries = 0; tries < 4; ++tries) {
    const ULONG capacity = static_cast<ULONG>(buffer.size() * sizeof(ULONG_PTR));
    ULONG needed = 0;
    const LONG status = query(key, kObjectNameInformation, buffer.data(), capacity, &needed);
    if (status < 0) {
      if (needed <= capacity) return std::u16string();
      buffer.assign(needed / sizeof(ULONG_PTR) + 1, 0);
      continue;
    }
    ObjectNameInformation information;
    std::memcpy(&information, buffer.data(), sizeof information);
    const UnicodeString& name = information.name;
    const char* begin = reinterpret_cast<const char*>(buffer.data());
    const char* units = reinterpret_cast<const char*>(name.buffer);
    // The units lie in the buffer given, or the answer is not one to take.
    if (name.length % 2 != 0 ||
        (name.length && (units < begin + sizeof name || units + name.length > begin + capacity)))
      return std::u16string();
    std::u16string text(name.length / 2, u'\0');
    if (name.length) std::memcpy(&text[0], units, name.length);
    return text;
  }
  return std::u16string();
}

namespace {

// The full name of an open key as the kernel keeps it, every link on the
// way resolved: "\REGISTRY\USER\S-1-5-21-...\Software\Borland" (Wine
// writes "\REGISTRY\User\..."). NtQueryKey (ntdll, since Windows NT) with
// KeyNameInformation, looked up like the other ntdll calls; the handle
// needs KEY_QUERY_VALUE, which KEY_READ and KEY_ALL_ACCESS hold. Where
// NtQueryKey does not know that class, the object manager's name. Empty
// where the system cannot say, and then no key of the user's is taken.
std::u16string FullKeyName(const SystemExports& exports, HKEY key) {
  const auto query = exports.query_key;
  if (!query) return std::u16string();
  // A ULONG of length, then the name's UTF-16 units; most names fit the
  // first buffer. It only grows, so the loop ends.
  std::vector<ULONG> buffer(128);
  for (;;) {
    const ULONG capacity = static_cast<ULONG>(buffer.size() * sizeof(ULONG));
    ULONG needed = 0;
    const LONG status = query(key, kKeyNameInformation, buffer.data(), capacity, &needed);
    if ((status == kStatusBufferOverflow || status == kStatusBufferTooSmall) && needed > capacity) {
      buffer.assign(needed / sizeof(ULONG) + 1, 0);
      continue;
    }
    if (status == kStatusInvalidInfoClass || status == kStatusInvalidParameter)
      return KeyObjectName(exports, key);
    const ULONG bytes = buffer[0];  // KeyNameInformation::name_size
    constexpr size_t kNameAt = offsetof(KeyNameInformation, name);
    if (status != 0 || bytes > capacity - kNameAt || bytes % 2 != 0) return std::u16string();
    std::u16string name(bytes / 2, u'\0');
    if (bytes) std::memcpy(&name[0], reinterpret_cast<const char*>(buffer.data()) + kNameAt, bytes);
    return name;
  }
}

// Whether two key names are one name, matched as the registry matches the
// names of keys: without regard to case, by the system's own upper-casing
// table (RtlEqualUnicodeString, in ntdll since Windows NT), the same in
// every locale. So a key that the registry found under another letter case
// of its name, in any script, is taken as found, and no locale's rules (a
// Turkish dotless i, the user locale's CharUpper) make it another. Texts
// in the ANSI code page could not be compared: the name comes as UTF-16,
// and code page 932 has characters whose second byte is that of "\".
bool SameKeyName(const SystemExports& exports, const std::u16string& a, const std::u16string& b) {
  const auto equal = exports.equal_unicode_string;
  constexpr size_t kLongest = 0x7FFF;  // units a counted string holds
  if (!equal || a.size() > kLongest || b.size() > kLongest) return false;
  const UnicodeString ua = {static_cast<USHORT>(a.size() * 2), static_cast<USHORT>(a.size() * 2),
                            WideChars(a)};
  const UnicodeString ub = {static_cast<USHORT>(b.size() * 2), static_cast<USHORT>(b.size() * 2),
                            WideChars(b)};
  return equal(&ua, &ub, TRUE) != FALSE;
}

}  // namespace

bool IsUserKeyName(const SystemExports& exports, const std::u16string& key_name,
                   const std::u16string& root_name, const std::u16string& path) {
  // RegOpenCurrentUser opens a hive's root below \REGISTRY\USER\, or its
  // name could not be had: then nothing below it can be told either.
  const std::u16string kUsers = u"\\REGISTRY\\USER\\";
  if (root_name.size() <= kUsers.size() ||
      !SameKeyName(exports, root_name.substr(0, kUsers.size()), kUsers))
    return false;
  std::u16string expected = root_name;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    if (end > start) expected += u'\\' + path.substr(start, end - start);
    start = end + 1;
  }
  return SameKeyName(exports, key_name, expected);
}

namespace {

// Whether key, opened at path below root without following a link at its
// last level, is exactly that key of the user's hive (IsUserKeyName, by the
// name query gives it), and no link itself, which a REG_LINK value
// "SymbolicLinkValue" makes it (the value a link is followed by). A key
// that cannot be told is refused.
bool IsUserKeyAt(const SystemExports& exports, HKEY key, const std::u16string& root_name,
                 const std::u16string& path) {
  if (!IsUserKeyName(exports, FullKeyName(exports, key), root_name, path)) return false;
  DWORD type = REG_NONE;
  const LONG rc = RegQueryValueExA(key, "SymbolicLinkValue", nullptr, &type, nullptr, nullptr);
  if (rc == ERROR_FILE_NOT_FOUND) return true;
  return rc == ERROR_SUCCESS && type != REG_LINK;
}

}  // namespace

Win32Registry::Win32Registry()
    : own_exports_(std::make_unique<SystemExports>()), exports_(*own_exports_) {}
Win32Registry::Win32Registry(const SystemExports& exports) : exports_(exports) {}
Win32Registry::Win32Registry(NtQueryKeyCall query_key) : Win32Registry() {
  own_exports_->query_key = query_key;
}

Win32Registry::~Win32Registry() { CloseKey(user_root_); }

// HKEY_LOCAL_MACHINE is the administrators': its keys open as they are, links
// followed.
Win32Error Win32Registry::OpenKey(RootKey root, const std::string& path, uint32_t access,
                                  RegistryKey* key) {
  *key = 0;
  if (root == RootKey::kCurrentUser) return OpenUserKey(path, access, key);
  HKEY opened = nullptr;
  const LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &opened);
  if (rc == ERROR_SUCCESS) *key = reinterpret_cast<RegistryKey>(opened);
  return static_cast<Win32Error>(rc);
}

// The key is opened once, without following a link at its last level
// (REG_OPTION_OPEN_LINK; a system that followed it all the same would give
// the target's name), checked through that handle, and that handle is the
// one the caller gets: nothing can be swapped between the check and the
// work. It is opened below the user's own key, held open, whose name the
// check starts from: a hive's root below \REGISTRY\USER, which the system
// mounts and no user can link or rename, and the very key the path is
// opened from. The SID of the tool's token would not always name it: where
// the user's hive is not loaded, HKEY_CURRENT_USER is .DEFAULT. The
// registry is never reached while the thread acts as the standard user, so
// RegOpenCurrentUser opens what HKEY_CURRENT_USER stands for.
Win32Error Win32Registry::OpenUserKey(const std::string& path, uint32_t access, RegistryKey* key) {
  if (!user_root_) {
    HKEY root = nullptr;
    const LONG rc = RegOpenCurrentUser(KEY_QUERY_VALUE, &root);
    if (rc != ERROR_SUCCESS) return static_cast<Win32Error>(rc);
    user_root_ = reinterpret_cast<RegistryKey>(root);
    user_root_name_ = FullKeyName(exports_, root);
  }
  HKEY opened = nullptr;
  const LONG rc =
      RegOpenKeyExA(Handle(user_root_), path.c_str(), REG_OPTION_OPEN_LINK, access, &opened);
  if (rc != ERROR_SUCCESS) return static_cast<Win32Error>(rc);
  // A path that cannot be widened names no key that could be told.
  const std::u16string wide_path = AnsiToUtf16(path);
  if ((wide_path.empty() && !path.empty()) ||
      !IsUserKeyAt(exports_, opened, user_root_name_, wide_path)) {
    RegCloseKey(opened);
    return kErrorCantAccessFile;
  }
  *key = reinterpret_cast<RegistryKey>(opened);
  return kErrorSuccess;
}

void Win32Registry::CloseKey(RegistryKey key) {
  if (key) RegCloseKey(Handle(key));
}

Win32Error Win32Registry::QueryValue(RegistryKey key, const std::string& name, uint32_t* type,
                                     std::string* data) {
  return ReadWhole(
      [&](DWORD* t, BYTE* buffer, DWORD* size) {
        return RegQueryValueExA(Handle(key), name.c_str(), nullptr, t, buffer, size);
      },
      type, data);
}

Win32Error Win32Registry::SetValue(RegistryKey key, const std::string& name, uint32_t type,
                                   const std::string& data) {
  return static_cast<Win32Error>(RegSetValueExA(Handle(key), name.c_str(), 0, type,
                                                reinterpret_cast<const BYTE*>(data.data()),
                                                static_cast<DWORD>(data.size())));
}

Win32Error Win32Registry::DeleteValue(RegistryKey key, const std::string& name) {
  return static_cast<Win32Error>(RegDeleteValueA(Handle(key), name.c_str()));
}

Win32Error Win32Registry::GetValueNames(RegistryKey key, std::vector<std::string>* names) {
  names->clear();
  DWORD count = 0, max_len = 0;
  LONG rc = RegQueryInfoKeyA(Handle(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &count, &max_len, nullptr, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) return static_cast<Win32Error>(rc);
  // The longest name is counted in UTF-16 characters, but the ANSI name takes
  // up to two bytes for each on a double-byte code page. A name that still
  // does not fit is read again with a larger buffer: one passed over would
  // leave its registration behind.
  const size_t kLargest = 65536;  // beyond any name the registry holds
  std::string buffer(2 * static_cast<size_t>(max_len) + 1, '\0');
  Win32Error first_error = kErrorSuccess;
  for (DWORD i = 0; i < count;) {
    DWORD len = static_cast<DWORD>(buffer.size());
    rc = RegEnumValueA(Handle(key), i, &buffer[0], &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA && buffer.size() < kLargest) {
      buffer.resize(2 * buffer.size());  // and the same index again
      continue;
    }
    // Fewer values than counted: another program deleted some meanwhile.
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_SUCCESS)
      names->emplace_back(buffer.data(), len);
    else if (first_error == kErrorSuccess)
      first_error = static_cast<Win32Error>(rc);
    ++i;
  }
  return first_error;
}

Win32Error Win32Registry::QueryValueW(RegistryKey key, const std::string& name, uint32_t* type,
                                      std::u16string* data) {
  const std::u16string wide_name = AnsiToUtf16(name);
  return ReadWhole(
      [&](DWORD* t, BYTE* buffer, DWORD* size) {
        return RegQueryValueExW(Handle(key), WideChars(wide_name), nullptr, t, buffer, size);
      },
      type, data);
}

Win32Error Win32Registry::SetValueW(RegistryKey key, const std::string& name, uint32_t type,
                                    const std::u16string& data) {
  return static_cast<Win32Error>(
      RegSetValueExW(Handle(key), WideChars(AnsiToUtf16(name)), 0, type,
                     reinterpret_cast<const BYTE*>(data.data()),
                     static_cast<DWORD>(data.size() * sizeof(char16_t))));
}

}  // namespace qvn
