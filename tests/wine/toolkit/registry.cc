#include "toolkit/registry.h"

#include <stdexcept>

#include "toolkit/failure.h"

namespace qvn {
namespace toolkit {

namespace {

// Deletes the subkey name of parent when it is a registry link, as itself:
// a link is opened without following it (REG_OPTION_OPEN_LINK) and deleted
// through that handle (NtDeleteKey), as RegDeleteKeyA would open, and
// delete, the key it points at. False when it is no link.
bool DeleteIfLink(HKEY parent, const std::string& name) {
  ScopedKey key;
  const LONG rc = RegOpenKeyExA(parent, name.c_str(), REG_OPTION_OPEN_LINK,
                                DELETE | KEY_QUERY_VALUE, key.out());
  if (rc != ERROR_SUCCESS) return false;
  DWORD type = REG_NONE;
  if (RegQueryValueExA(key.get(), "SymbolicLinkValue", nullptr, &type, nullptr, nullptr) !=
          ERROR_SUCCESS ||
      type != REG_LINK)
    return false;
  using DeleteKey = LONG(WINAPI*)(HANDLE);
  const auto delete_key = SystemExport<DeleteKey>("ntdll.dll", "NtDeleteKey");
  const LONG status = delete_key ? delete_key(key.get()) : -1;
  if (status != 0) Fail("cannot delete the registry link " + name, static_cast<DWORD>(status));
  return true;
}

void DeleteKeyTreeBelow(HKEY parent, const std::string& name) {
  if (DeleteIfLink(parent, name)) return;
  {
    ScopedKey key;
    if (!OpenKey(parent, name, KEY_ALL_ACCESS, &key)) return;
    for (const std::string& sub : SubkeyNames(key.get())) DeleteKeyTreeBelow(key.get(), sub);
  }
  const LONG rc = RegDeleteKeyA(parent, name.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) Fail("cannot delete key " + name, rc);
}

std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  const int n =
      MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  if (n <= 0) Fail("cannot widen " + text, GetLastError());
  wide.resize(n - 1);
  return wide;
}

}  // namespace

RegValue Sz(const std::string& text) { return RegValue{REG_SZ, text + '\0'}; }

std::string RootName(HKEY root) {
  if (root == HKEY_CURRENT_USER) return "HKCU\\";
  if (root == HKEY_LOCAL_MACHINE) return "HKLM\\";
  return "HKEY?\\";
}

HKEY SplitRoot(const std::string& path, std::string* key) {
  const size_t slash = path.find('\\');
  const std::string root = path.substr(0, slash == std::string::npos ? path.size() : slash + 1);
  *key = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  for (const HKEY candidate : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    if (root == RootName(candidate) || root + "\\" == RootName(candidate)) return candidate;
  throw std::runtime_error("unknown registry root in " + path);
}

bool OpenKey(HKEY root, const std::string& key, REGSAM access, ScopedKey* out) {
  const LONG rc = RegOpenKeyExA(root, key.c_str(), 0, access, out->out());
  if (rc == ERROR_SUCCESS) return true;
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  Fail("cannot open " + RootName(root) + key, rc);
}

std::vector<std::string> SubkeyNames(HKEY key) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD size = sizeof name;
    const LONG rc = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) Fail("cannot list subkeys", rc);
    names.emplace_back(name, size);
  }
  return names;
}

NamedValues Values(HKEY key) {
  DWORD max_name = 0, max_data = 0;
  LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &max_name, &max_data, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) Fail("cannot query key", rc);
  NamedValues values;
  for (DWORD i = 0;; ++i) {
    std::string name(max_name + 1, '\0');
    std::string data(max_data + 1, '\0');
    DWORD name_size = static_cast<DWORD>(name.size());
    DWORD data_size = static_cast<DWORD>(data.size());
    DWORD type = REG_NONE;
    rc = RegEnumValueA(key, i, &name[0], &name_size, nullptr, &type,
                       reinterpret_cast<BYTE*>(&data[0]), &data_size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) Fail("cannot list values", rc);
    name.resize(name_size);
    data.resize(data_size);
    values.push_back({name, RegValue{type, data}});
  }
  return values;
}

void CreateKey(HKEY root, const std::string& key) {
  ScopedKey created;
  const LONG rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  created.out(), nullptr);
  if (rc != ERROR_SUCCESS) Fail("cannot create " + RootName(root) + key, rc);
}

bool KeyExists(HKEY root, const std::string& key) {
  ScopedKey opened;
  return OpenKey(root, key, KEY_READ, &opened);
}

void DeleteKeyTree(HKEY root, const std::string& key) {
  const size_t slash = key.find_last_of('\\');
  if (slash == std::string::npos) {
    DeleteKeyTreeBelow(root, key);
    return;
  }
  ScopedKey parent;
  if (!OpenKey(root, key.substr(0, slash), KEY_ALL_ACCESS, &parent)) return;
  DeleteKeyTreeBelow(parent.get(), key.substr(slash + 1));
}

std::wstring MachineKeyName(const std::string& key) {
  return L"\\REGISTRY\\MACHINE\\" + Widen(key);
}

void MakeRegistryLink(HKEY root, const std::string& key, const std::wstring& target) {
  const size_t slash = key.find_last_of('\\');
  if (slash != std::string::npos) CreateKey(root, key.substr(0, slash));
  ScopedKey link;
  LONG rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                            KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, link.out(), nullptr);
  if (rc != ERROR_SUCCESS) Fail("cannot create the link " + RootName(root) + key, rc);
  rc = RegSetValueExW(link.get(), L"SymbolicLinkValue", 0, REG_LINK,
                      reinterpret_cast<const BYTE*>(target.data()),
                      static_cast<DWORD>(target.size() * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS) Fail("cannot point the link " + RootName(root) + key, rc);
}

void PutValue(HKEY root, const std::string& key, const std::string& name, DWORD type,
              const std::string& bytes) {
  ScopedKey opened;
  LONG rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, opened.out(),
                            nullptr);
  if (rc != ERROR_SUCCESS) Fail("cannot create " + RootName(root) + key, rc);
  rc =
      RegSetValueExA(opened.get(), name.c_str(), 0, type,
                     reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  if (rc != ERROR_SUCCESS) Fail("cannot set " + RootName(root) + key + " " + name, rc);
}

void PutString(HKEY root, const std::string& key, const std::string& name,
               const std::string& text) {
  PutValue(root, key, name, REG_SZ, text + '\0');
}

void PutString(const std::string& path, const std::string& name, const std::string& text) {
  std::string key;
  const HKEY root = SplitRoot(path, &key);
  PutString(root, key, name, text);
}

void DeleteValue(HKEY root, const std::string& key, const std::string& name) {
  ScopedKey opened;
  if (!OpenKey(root, key, KEY_ALL_ACCESS, &opened)) return;
  const LONG rc = RegDeleteValueA(opened.get(), name.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
    Fail("cannot delete " + RootName(root) + key + " " + name, rc);
}

std::optional<RegValue> ReadValue(HKEY root, const std::string& key, const std::string& name) {
  ScopedKey opened;
  if (!OpenKey(root, key, KEY_READ, &opened)) return std::nullopt;
  DWORD type = REG_NONE, size = 0;
  LONG rc = RegQueryValueExA(opened.get(), name.c_str(), nullptr, &type, nullptr, &size);
  if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (rc != ERROR_SUCCESS) Fail("cannot read " + RootName(root) + key + " " + name, rc);
  std::string data(size, '\0');
  rc = RegQueryValueExA(opened.get(), name.c_str(), nullptr, &type,
                        reinterpret_cast<BYTE*>(data.empty() ? nullptr : &data[0]), &size);
  if (rc != ERROR_SUCCESS) Fail("cannot read " + RootName(root) + key + " " + name, rc);
  data.resize(size);
  return RegValue{type, data};
}

std::vector<std::string> ValueNames(HKEY root, const std::string& key) {
  std::vector<std::string> names;
  for (const auto& value : Values(root, key)) names.push_back(value.first);
  return names;
}

NamedValues Values(HKEY root, const std::string& key) {
  ScopedKey opened;
  if (!OpenKey(root, key, KEY_READ, &opened)) return {};
  return Values(opened.get());
}

RegValue WideSz(const std::wstring& text) {
  const std::wstring with_nul = text + L'\0';
  std::string bytes;
  for (wchar_t c : with_nul) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  return RegValue{REG_SZ, bytes};
}

void PutWideString(HKEY root, const std::string& key, const std::string& name,
                   const std::wstring& text) {
  PutWideString(root, key, Widen(name), text);
}

void PutWideString(HKEY root, const std::string& key, const std::wstring& name,
                   const std::wstring& text) {
  CreateKey(root, key);
  ScopedKey opened;
  OpenKey(root, key, KEY_ALL_ACCESS, &opened);
  const RegValue value = WideSz(text);
  const LONG rc = RegSetValueExW(opened.get(), name.c_str(), 0, value.type,
                                 reinterpret_cast<const BYTE*>(value.data.data()),
                                 static_cast<DWORD>(value.data.size()));
  if (rc != ERROR_SUCCESS) Fail("cannot set a value of " + RootName(root) + key, rc);
}

std::vector<std::wstring> WideValueNames(HKEY root, const std::string& key) {
  ScopedKey opened;
  if (!OpenKey(root, key, KEY_READ, &opened)) return {};
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];  // the longest value name the registry allows
    DWORD size = sizeof name / sizeof name[0];
    const LONG rc = RegEnumValueW(opened.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) Fail("cannot list values of " + RootName(root) + key, rc);
    names.emplace_back(name, size);
  }
  return names;
}

std::optional<RegValue> ReadWideValue(HKEY root, const std::string& key, const std::string& name) {
  ScopedKey opened;
  if (!OpenKey(root, key, KEY_READ, &opened)) return std::nullopt;
  const std::wstring wide_name = Widen(name);
  DWORD type = REG_NONE, size = 0;
  LONG rc = RegQueryValueExW(opened.get(), wide_name.c_str(), nullptr, &type, nullptr, &size);
  if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (rc != ERROR_SUCCESS) Fail("cannot read " + RootName(root) + key + " " + name, rc);
  std::string data(size, '\0');
  rc = RegQueryValueExW(opened.get(), wide_name.c_str(), nullptr, &type,
                        reinterpret_cast<BYTE*>(data.empty() ? nullptr : &data[0]), &size);
  if (rc != ERROR_SUCCESS) Fail("cannot read " + RootName(root) + key + " " + name, rc);
  data.resize(size);
  return RegValue{type, data};
}

}  // namespace toolkit
}  // namespace qvn
