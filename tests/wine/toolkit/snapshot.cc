/*
 * Reads a registry tree or a folder into a map in memory and turns such a snapshot into text lines
 * for comparison. SnapshotKey and SnapshotFiles pass an empty result to a recursive helper, which
 * fills it under relative paths. SnapshotLines puts the caller's prefix back before them, and
 * LineChanges compares two such lists. As std::map sorts its keys, listing order does not affect
 * the order of paths.
 */
#include "toolkit/snapshot.h"

#include <algorithm>
#include <cstdio>

#include "toolkit/files.h"

namespace qvn {
namespace toolkit {

namespace {

void SnapshotKeyBelow(HKEY key, const std::string& path, RegistrySnapshot* out) {
  out->keys[path] = Values(key);
  for (const std::string& sub : SubkeyNames(key)) {
    ScopedKey child;
    // A subkey deleted since SubkeyNames listed it is skipped and gets no entry.
    if (!OpenKey(key, sub, KEY_READ, &child)) continue;
    // The top key's path is "", so its subkey A is stored as "A", not "\A", and B below that as
    // "A\B".
    SnapshotKeyBelow(child.get(), path.empty() ? sub : path + "\\" + sub, out);
  }
}

void SnapshotFilesBelow(const std::string& folder, const std::string& relative, FileSnapshot* out) {
  for (const WIN32_FIND_DATAA& data : ListFolder(folder)) {
    const std::string name = data.cFileName;
    const std::string path = folder + "\\" + name;
    const std::string rel = relative.empty() ? name : relative + "\\" + name;
    // The reference stays valid while the recursion adds entries, since std::map does not move its
    // elements on insertion.
    FileEntry& entry = (*out)[rel];
    entry.attributes = data.dwFileAttributes;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // last_write stays 0, so a folder whose own time alone has changed still compares equal.
      entry.directory = true;
      SnapshotFilesBelow(path, rel, out);
    } else {
      entry.last_write = FileTimeValue(data.ftLastWriteTime);
      entry.bytes = ReadFile(path);
    }
  }
}

}  // namespace

RegistrySnapshot SnapshotKey(HKEY root, const std::string& key) {
  RegistrySnapshot snapshot;
  ScopedKey opened;
  if (!OpenKey(root, key, KEY_READ, &opened)) return snapshot;
  snapshot.exists = true;
  SnapshotKeyBelow(opened.get(), "", &snapshot);
  return snapshot;
}

FileSnapshot SnapshotFiles(const std::string& folder) {
  FileSnapshot snapshot;
  SnapshotFilesBelow(folder, "", &snapshot);
  return snapshot;
}

std::string Escaped(const std::string& bytes) {
  std::string out;
  // Unsigned, so that byte 0xE9 prints as \xe9; a negative char would print as \xffffffe9.
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

std::string Describe(const RegValue& value) {
  return "type " + std::to_string(value.type) + " \"" + Escaped(value.data) + "\"";
}

std::string Describe(const FileEntry& entry) {
  if (entry.directory) return "<folder> attributes " + std::to_string(entry.attributes);
  return "attributes " + std::to_string(entry.attributes) + " time " +
         std::to_string(entry.last_write) + " \"" + Escaped(entry.bytes) + "\"";
}

std::vector<std::string> SnapshotLines(const std::string& prefix, const RegistrySnapshot& s) {
  if (!s.exists) return {prefix + " <missing>"};
  std::vector<std::string> lines;
  for (const auto& key : s.keys) {
    const std::string path = key.first.empty() ? prefix : prefix + "\\" + key.first;
    lines.push_back("[" + path + "]");
    for (const auto& value : key.second)
      lines.push_back(path + " \"" + Escaped(value.first) + "\" = " + Describe(value.second));
  }
  return lines;
}

std::vector<std::string> SnapshotLines(const std::string& folder, const FileSnapshot& s) {
  std::vector<std::string> lines;
  for (const auto& file : s)
    lines.push_back(folder + "\\" + file.first + ": " + Describe(file.second));
  return lines;
}

// Looks for equal text anywhere in the other list, so a changed order or repeat count yields
// nothing. Before {a, b} and after {b, c} give "- a", "+ c".
std::vector<std::string> LineChanges(const std::vector<std::string>& before,
                                     const std::vector<std::string>& after) {
  std::vector<std::string> changes;
  for (const std::string& line : before)
    if (std::find(after.begin(), after.end(), line) == after.end()) changes.push_back("- " + line);
  for (const std::string& line : after)
    if (std::find(before.begin(), before.end(), line) == before.end())
      changes.push_back("+ " + line);
  return changes;
}

}  // namespace toolkit
}  // namespace qvn
