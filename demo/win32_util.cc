#include "win32_util.h"

namespace demo {

HKEY SplitRoot(const std::string& path, std::string* sub) {
  const size_t slash = path.find('\\');
  const std::string hive = path.substr(0, slash);
  *sub = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  if (hive == "HKCU") return HKEY_CURRENT_USER;
  if (hive == "HKLM") return HKEY_LOCAL_MACHINE;
  throw DemoError{"unknown registry root in " + path};
}

void WriteRegString(const std::string& key, const std::string& name, const std::string& text) {
  std::string sub;
  HKEY hive = SplitRoot(key, &sub);
  RegKeyHandle handle;
  if (RegCreateKeyExA(hive, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, handle.out(),
                      nullptr) != ERROR_SUCCESS)
    throw DemoError{"cannot create the key " + key};
  if (RegSetValueExA(handle.get(), name.c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1)) != ERROR_SUCCESS)
    throw DemoError{"cannot write " + key + " \"" + name + "\""};
}

std::string ReadWholeFile(const std::string& path) {
  Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) throw DemoError{"cannot read " + path};
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  return bytes;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  Handle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!file.valid() ||
      !WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    throw DemoError{"cannot write " + path};
}

void CreateDirs(const std::string& dir) {
  for (size_t i = dir.find('\\', 3);; i = dir.find('\\', i + 1)) {
    const std::string part = dir.substr(0, i);
    if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      throw DemoError{"cannot create the folder " + part};
    if (i == std::string::npos) break;
  }
}

}  // namespace demo
