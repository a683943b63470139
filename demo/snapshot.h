// What the demo looks at: every registry key and value below some roots,
// and every file below some directories, taken whole so that two snapshots
// can be compared exactly.
#ifndef QVN_DEMO_SNAPSHOT_H_
#define QVN_DEMO_SNAPSHOT_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/registry.h"

namespace demo {

// A value of the toolkit's, type and raw bytes, compared as it compares
// them, with its name as the registry spells it.
struct RegValue : qvn::toolkit::RegValue {
  RegValue() = default;
  RegValue(std::string value_name, DWORD value_type, std::string bytes)
      : qvn::toolkit::RegValue{value_type, std::move(bytes)}, name(std::move(value_name)) {}

  // The text of a string value up to its first NUL; other types in hex.
  std::string Text() const;

  std::string name;
};

struct RegKey {
  std::string path;                        // "HKCU\Software\..." as the registry spells it
  std::map<std::string, RegValue> values;  // by folded name
};

struct FileEntry {
  std::string path;
  std::string bytes;
};

// Registry key and value names and file names match without regard to
// case, so the maps are keyed by the folded (upper-cased) text.
struct Snapshot {
  std::map<std::string, RegKey> keys;
  std::map<std::string, FileEntry> files;
};

std::string Fold(const std::string& text);

// roots: registry keys such as "HKCU\Software\Borland" (a missing one is
// simply absent); dirs: directories, listed recursively.
Snapshot TakeSnapshot(const std::vector<std::string>& roots, const std::vector<std::string>& dirs);

// Edits of an expected snapshot.
void SetString(Snapshot& s, const std::string& key, const std::string& name,
               const std::string& text);
void RemoveValue(Snapshot& s, const std::string& key, const std::string& name);
const RegValue* FindValue(const Snapshot& s, const std::string& key, const std::string& name);
void SetFile(Snapshot& s, const std::string& path, const std::string& bytes);
void RemoveFile(Snapshot& s, const std::string& path);
const FileEntry* FindFile(const Snapshot& s, const std::string& path);

// A snapshot kept in a file between two programs (a check before an
// installer runs and one after it): one line per key, value and file, all
// text hex-coded. Both throw std::runtime_error on failure.
void SaveSnapshot(const Snapshot& s, const std::string& path);
Snapshot LoadSnapshot(const std::string& path);

}  // namespace demo

#endif  // QVN_DEMO_SNAPSHOT_H_
