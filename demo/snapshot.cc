#include "snapshot.h"

#include <cctype>
#include <cstdio>

#include "platform/win32/windows.h"
#include "registry_path.h"
#include "toolkit/snapshot.h"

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

Snapshot TakeSnapshot(const std::vector<std::string>& roots, const std::vector<std::string>& dirs) {
  Snapshot s;
  for (const std::string& root : roots) {
    std::string sub;
    const HKEY hive = SplitRoot(root, &sub);
    const qvn::toolkit::RegistrySnapshot tree = qvn::toolkit::SnapshotKey(hive, sub);
    for (const auto& [relative, values] : tree.keys) {
      const std::string path = relative.empty() ? root : root + "\\" + relative;
      RegKey& entry = s.keys[Fold(path)];
      entry.path = path;
      for (const auto& [name, value] : values)
        entry.values[Fold(name)] = RegValue{name, value.type, value.data};
    }
  }
  for (const std::string& dir : dirs) {
    for (const auto& [relative, file] : qvn::toolkit::SnapshotFiles(dir)) {
      if (file.directory) continue;
      const std::string path = dir + "\\" + relative;
      s.files[Fold(path)] = FileEntry{path, file.bytes};
    }
  }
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
