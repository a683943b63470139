// Implementation here must contain only Win32 specific code.
#include "platform/win32/registry.h"

#include <algorithm>
#include <string>

#include "platform/win32/windows.h"

namespace qvn {
namespace {

HKEY Handle(RegistryKey key) { return reinterpret_cast<HKEY>(key); }

// A value name, as the W calls take it: widened from the ANSI code page.
// Held in a std::u16string rather than a std::wstring: the C++ library
// ships std::wstring ready-made, and its first use brings all of it into
// the exe (some 35 KB), where std::u16string is made from the header, only
// the parts used.
std::u16string WideName(const std::string& name) {
  const int size = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
  if (size <= 0) return std::u16string();
  std::u16string wide(size, u'\0');
  MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, reinterpret_cast<wchar_t*>(&wide[0]), size);
  wide.resize(size - 1);
  return wide;
}

const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace

Win32Error Win32Registry::OpenKey(RootKey root, const std::string& path, uint32_t access,
                                  RegistryKey* key) {
  HKEY base = root == RootKey::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY opened = nullptr;
  LONG rc = RegOpenKeyExA(base, path.c_str(), 0, access, &opened);
  *key = rc == ERROR_SUCCESS ? reinterpret_cast<RegistryKey>(opened) : 0;
  return rc;
}

void Win32Registry::CloseKey(RegistryKey key) {
  if (key) RegCloseKey(Handle(key));
}

Win32Error Win32Registry::QueryValueInfo(RegistryKey key, const std::string& name, uint32_t* type,
                                         uint32_t* size) {
  DWORD t = 0, n = 0;
  LONG rc = RegQueryValueExA(Handle(key), name.c_str(), nullptr, &t, nullptr, &n);
  *type = t;
  *size = n;
  return rc;
}

Win32Error Win32Registry::QueryValueData(RegistryKey key, const std::string& name,
                                         uint32_t max_size, uint32_t* type, std::string* data) {
  std::string buffer(max_size, '\0');
  DWORD t = 0, n = max_size;
  LONG rc = RegQueryValueExA(Handle(key), name.c_str(), nullptr, &t,
                             reinterpret_cast<BYTE*>(&buffer[0]), &n);
  *type = t;
  if (rc == ERROR_SUCCESS) buffer.resize(n < max_size ? n : max_size);
  data->swap(buffer);
  return rc;
}

Win32Error Win32Registry::SetValue(RegistryKey key, const std::string& name, uint32_t type,
                                   const std::string& data) {
  return RegSetValueExA(Handle(key), name.c_str(), 0, type,
                        reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size()));
}

Win32Error Win32Registry::DeleteValue(RegistryKey key, const std::string& name) {
  return RegDeleteValueA(Handle(key), name.c_str());
}

Win32Error Win32Registry::GetValueNames(RegistryKey key, std::vector<std::string>* names) {
  names->clear();
  DWORD count = 0, max_len = 0;
  LONG rc = RegQueryInfoKeyA(Handle(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &count, &max_len, nullptr, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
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
  return ERROR_SUCCESS;
}

Win32Error Win32Registry::QueryValueInfoW(RegistryKey key, const std::string& name, uint32_t* type,
                                          uint32_t* size) {
  DWORD t = 0, n = 0;
  LONG rc = RegQueryValueExW(Handle(key), Wide(WideName(name)), nullptr, &t, nullptr, &n);
  *type = t;
  *size = n;
  return rc;
}

Win32Error Win32Registry::QueryValueDataW(RegistryKey key, const std::string& name,
                                          uint32_t max_size, uint32_t* type, std::u16string* data) {
  std::u16string buffer((max_size + 1) / 2, u'\0');
  DWORD t = 0, n = max_size;
  LONG rc = RegQueryValueExW(Handle(key), Wide(WideName(name)), nullptr, &t,
                             reinterpret_cast<BYTE*>(&buffer[0]), &n);
  *type = t;
  if (rc == ERROR_SUCCESS) buffer.resize((std::min<DWORD>(n, max_size) + 1) / 2);
  data->swap(buffer);
  return rc;
}

Win32Error Win32Registry::SetValueW(RegistryKey key, const std::string& name, uint32_t type,
                                    const std::u16string& data) {
  return RegSetValueExW(Handle(key), Wide(WideName(name)), 0, type,
                        reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size() * sizeof(char16_t)));
}

}  // namespace qvn
