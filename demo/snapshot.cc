#include "snapshot.h"

#include <cctype>
#include <cstdio>

#include "platform/win32_windows.h"
#include "win32_util.h"

namespace demo {

std::string Fold(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return folded;
}

std::string RegValue::Text() const {
  if (type == REG_SZ || type == REG_EXPAND_SZ) return data.substr(0, data.find('\0'));
  std::string hex;
  char byte[4];
  for (unsigned char c : data) {
    std::snprintf(byte, sizeof byte, "%02x", c);
    hex += byte;
  }
  return "hex:" + hex;
}

namespace {

void SnapshotKey(HKEY parent, const std::string& sub, const std::string& path, Snapshot& s) {
  RegKeyHandle key;
  if (RegOpenKeyExA(parent, sub.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) return;
  RegKey& entry = s.keys[Fold(path)];
  entry.path = path;
  DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0, maxData = 0;
  if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values,
                       &maxName, &maxData, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  for (DWORD i = 0; i < values; ++i) {
    std::string name(maxName + 1, '\0');
    std::string data(maxData + 1, '\0');
    DWORD nameLen = maxName + 1, dataLen = maxData + 1, type = 0;
    if (RegEnumValueA(key.get(), i, &name[0], &nameLen, nullptr, &type,
                      reinterpret_cast<BYTE*>(&data[0]), &dataLen) != ERROR_SUCCESS)
      continue;
    name.resize(nameLen);
    data.resize(dataLen);
    entry.values[Fold(name)] = RegValue{name, type, data};
  }
  std::vector<std::string> children;
  for (DWORD i = 0; i < subkeys; ++i) {
    std::string name(maxSubkey + 1, '\0');
    DWORD nameLen = maxSubkey + 1;
    if (RegEnumKeyExA(key.get(), i, &name[0], &nameLen, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      continue;
    name.resize(nameLen);
    children.push_back(name);
  }
  for (const std::string& child : children) SnapshotKey(key.get(), child, path + "\\" + child, s);
}

void SnapshotDir(const std::string& dir, Snapshot& s) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> subdirs;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      subdirs.push_back(path);
    else
      s.files[Fold(path)] = FileEntry{path, ReadWholeFile(path)};
  } while (FindNextFileA(find, &found));
  FindClose(find);
  for (const std::string& sub : subdirs) SnapshotDir(sub, s);
}

}  // namespace

Snapshot TakeSnapshot(const std::vector<std::string>& roots, const std::vector<std::string>& dirs) {
  Snapshot s;
  for (const std::string& root : roots) {
    std::string sub;
    HKEY hive = SplitRoot(root, &sub);
    SnapshotKey(hive, sub, root, s);
  }
  for (const std::string& dir : dirs) SnapshotDir(dir, s);
  return s;
}

void SetString(Snapshot& s, const std::string& key, const std::string& name,
               const std::string& text) {
  RegKey& entry = s.keys[Fold(key)];
  if (entry.path.empty()) entry.path = key;
  entry.values[Fold(name)] = RegValue{name, REG_SZ, text + std::string(1, '\0')};
}

void RemoveValue(Snapshot& s, const std::string& key, const std::string& name) {
  auto it = s.keys.find(Fold(key));
  if (it != s.keys.end()) it->second.values.erase(Fold(name));
}

const RegValue* FindValue(const Snapshot& s, const std::string& key, const std::string& name) {
  auto it = s.keys.find(Fold(key));
  if (it == s.keys.end()) return nullptr;
  auto v = it->second.values.find(Fold(name));
  return v == it->second.values.end() ? nullptr : &v->second;
}

void SetFile(Snapshot& s, const std::string& path, const std::string& bytes) {
  s.files[Fold(path)] = FileEntry{path, bytes};
}

void RemoveFile(Snapshot& s, const std::string& path) { s.files.erase(Fold(path)); }

const FileEntry* FindFile(const Snapshot& s, const std::string& path) {
  auto it = s.files.find(Fold(path));
  return it == s.files.end() ? nullptr : &it->second;
}

}  // namespace demo
