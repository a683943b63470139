// Whole registry trees and folders, taken so that two snapshots compare
// exactly, and described line by line so that a difference says on its own
// where it is.
#ifndef QVN_TESTS_WINE_TOOLKIT_SNAPSHOT_H_
#define QVN_TESTS_WINE_TOOLKIT_SNAPSHOT_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/windows.h"
#include "toolkit/registry.h"

namespace qvn {
namespace toolkit {

// A whole key tree: every key path (relative to the snapshot's key, "" for
// itself) with its values in enumeration order. A missing key is its own state.
struct RegistrySnapshot {
  bool exists = false;
  std::map<std::string, NamedValues> keys;
  bool operator==(const RegistrySnapshot& o) const { return exists == o.exists && keys == o.keys; }
  bool operator!=(const RegistrySnapshot& o) const { return !(*this == o); }
};
RegistrySnapshot SnapshotKey(HKEY root, const std::string& key);

// Every file and folder below a folder, by relative path: content, attributes
// and last-write time (folders: attributes only).
struct FileEntry {
  bool directory = false;
  DWORD attributes = 0;
  uint64_t last_write = 0;
  std::string bytes;
  bool operator==(const FileEntry& o) const {
    return directory == o.directory && attributes == o.attributes && last_write == o.last_write &&
           bytes == o.bytes;
  }
};
using FileSnapshot = std::map<std::string, FileEntry>;
FileSnapshot SnapshotFiles(const std::string& folder);  // empty when the folder is missing

// Printable bytes as they are, the others as \xNN.
std::string Escaped(const std::string& bytes);
std::string Describe(const RegValue& value);
std::string Describe(const FileEntry& entry);
// One line per key and per value, or per file, each with its full path
// ("prefix" names the snapshot's key, "folder" the snapshot's folder).
std::vector<std::string> SnapshotLines(const std::string& prefix, const RegistrySnapshot& s);
std::vector<std::string> SnapshotLines(const std::string& folder, const FileSnapshot& s);
// The lines of before that after lacks, as "- line", then the lines of after
// that before lacks, as "+ line".
std::vector<std::string> LineChanges(const std::vector<std::string>& before,
                                     const std::vector<std::string>& after);

}  // namespace toolkit
}  // namespace qvn

#endif  // QVN_TESTS_WINE_TOOLKIT_SNAPSHOT_H_
