// The names of a temporary file beside the file it will replace, as
// FileSystem::CreateTempFile gives them: one rule for the real platform and
// the doubles, so that the names a killed run left are the names the next
// run of either looks for.
#ifndef QVN_PLATFORM_TEMP_FILE_NAMES_H_
#define QVN_PLATFORM_TEMP_FILE_NAMES_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/paths.h"

namespace qvn {

// The names, in the order they are tried, of a temporary file for the file
// named name (a name alone, no folder): "~", a letter from "a" on (at most
// kTempFileNames of them), and name without the characters of its first
// two bytes. So none is longer than name, and a target path that Windows
// takes (below MAX_PATH) is never refused for the longer path of its
// temporary file. A double-byte character goes whole: its second byte can
// be that of a backslash. name itself is never one of them (compared blind
// to the case of ASCII letters); the "~1", "~2"... of earlier versions
// never are either, and are left alone. None for a name of one character.
// lead_byte(byte): whether byte begins a character of two bytes.
template <typename LeadByte>
std::vector<std::string> TempFileNames(const std::string& name, LeadByte lead_byte) {
  std::vector<std::string> names;
  size_t skip = 0;
  while (skip < 2 && skip < name.size())
    skip += lead_byte(name[skip]) && skip + 1 < name.size() ? 2 : 1;
  if (skip < 2) return names;
  names.reserve(kTempFileNames);
  for (char letter = 'a'; letter < 'a' + kTempFileNames; ++letter) {
    std::string candidate = std::string("~") + letter + name.substr(skip);
    if (!SameAsciiBlind(candidate, name)) names.push_back(std::move(candidate));
  }
  return names;
}

}  // namespace qvn

#endif  // QVN_PLATFORM_TEMP_FILE_NAMES_H_
