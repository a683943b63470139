#include "platform/win32/registry.h"

#include <string>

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

Win32Error Win32Registry::OpenKey(RootKey root, const std::string& path, uint32_t access,
                                  RegistryKey* key) {
  HKEY base = root == RootKey::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY opened = nullptr;
  const LONG rc = RegOpenKeyExA(base, path.c_str(), 0, access, &opened);
  *key = rc == ERROR_SUCCESS ? reinterpret_cast<RegistryKey>(opened) : 0;
  return static_cast<Win32Error>(rc);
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
  for (DWORD i = 0; i < count;) {
    DWORD len = static_cast<DWORD>(buffer.size());
    rc = RegEnumValueA(Handle(key), i, &buffer[0], &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA && buffer.size() < kLargest) {
      buffer.resize(2 * buffer.size());  // and the same index again
      continue;
    }
    if (rc == ERROR_SUCCESS) names->emplace_back(buffer.data(), len);
    ++i;
  }
  return kErrorSuccess;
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
