#include "snapshot.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "platform/win32/windows.h"
#include "toolkit/files.h"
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
    const HKEY hive = qvn::toolkit::SplitRoot(root, &sub);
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

namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex = "x";  // never empty, so that fields split at blanks
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

std::string Unhex(const std::string& hex) {
  if (hex.empty() || hex[0] != 'x' || hex.size() % 2 != 1)
    throw std::runtime_error("bad hex field in a saved snapshot");
  std::string bytes;
  for (size_t i = 1; i < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace

void SaveSnapshot(const Snapshot& s, const std::string& path) {
  std::string text;
  for (const auto& [folded, key] : s.keys) {
    text += "K " + Hex(key.path) + "\n";
    for (const auto& [name, value] : key.values)
      text +=
          "V " + Hex(value.name) + " " + std::to_string(value.type) + " " + Hex(value.data) + "\n";
  }
  for (const auto& [folded, file] : s.files)
    text += "F " + Hex(file.path) + " " + Hex(file.bytes) + "\n";
  qvn::toolkit::WriteFile(path, text);
}

Snapshot LoadSnapshot(const std::string& path) {
  Snapshot s;
  std::istringstream in(qvn::toolkit::ReadFile(path));
  std::string kind;
  RegKey* key = nullptr;
  while (in >> kind) {
    std::string a, b;
    if (kind == "K") {
      in >> a;
      const std::string key_path = Unhex(a);
      key = &s.keys[Fold(key_path)];
      key->path = key_path;
    } else if (kind == "V" && key) {
      uint32_t type = 0;
      in >> a >> type >> b;
      const std::string name = Unhex(a);
      key->values[Fold(name)] = RegValue{name, type, Unhex(b)};
    } else if (kind == "F") {
      in >> a >> b;
      SetFile(s, Unhex(a), Unhex(b));
    } else {
      throw std::runtime_error("bad line in the saved snapshot " + path);
    }
    if (!in) throw std::runtime_error("cut short: the saved snapshot " + path);
  }
  return s;
}

}  // namespace demo
