// The change log that qvnSetup.exe writes when QVNSETUP_LOG names a file,
// read back from the outside: its blocks, and each change taken apart so
// that a test or the demo can play the changes onto a snapshot of the
// machine from before the run and compare the result with the machine
// after it. Texts come back in the ANSI code page, as the registry and
// file snapshots hold them.
#ifndef QVN_TESTS_WINE_TOOLKIT_CHANGE_LOG_H_
#define QVN_TESTS_WINE_TOOLKIT_CHANGE_LOG_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/registry.h"

namespace qvn {
namespace toolkit {

struct LoggedChange {
  // kFileRewritten: written again with the same lines (line ends made CR LF).
  enum class Kind { kValue, kLineAdded, kLineRemoved, kFileCreated, kFileDeleted, kFileRewritten };
  Kind kind = Kind::kValue;
  std::string where;                      // "HKCU\Software\..." or the file's path
  std::string name;                       // the value's name
  std::optional<RegValue> before, after;  // nullopt: no such value
  size_t line = 0;                        // 1-based, in the file before (removed) or after (added)
  std::string text;                       // the line
};

struct LogBlock {
  std::string header;                     // the first line, as written (UTF-8)
  std::vector<std::string> change_lines;  // as written
  std::vector<LoggedChange> changes;      // the same, taken apart
  std::vector<std::string> warnings;      // what the run found and left as it is, as written
  std::string error;                      // the error that ended the run, empty for none
  std::string end;                        // the closing line; empty when the block has none
};

// The blocks of a log (UTF-8, CR LF line ends). A line it cannot read
// throws std::runtime_error.
std::vector<LogBlock> ParseLog(const std::string& bytes);

// UTF-8 to the ANSI code page and back.
std::string Utf8ToAnsi(const std::string& utf8);
std::string AnsiToUtf8(const std::string& ansi);

}  // namespace toolkit
}  // namespace qvn

#endif  // QVN_TESTS_WINE_TOOLKIT_CHANGE_LOG_H_
