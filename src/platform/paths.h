// Paths taken apart and put together as strings, the same for the real
// platform, the doubles and the logic: pure functions over a path's bytes.
// A path in the ANSI code page is read character by character, since on a
// double-byte code page (932, 936, 949, 950) the second byte of a character
// can be that of a backslash. Which bytes begin a character of two is the
// caller's to say: the logic and the doubles ask their Locale, the Win32
// layer, which has none, asks IsDBCSLeadByte (platform/win32/paths.h).
// What only the system can answer (a full path) is in the Win32 layer.
#ifndef QVN_PLATFORM_PATHS_H_
#define QVN_PLATFORM_PATHS_H_

#include <cstddef>
#include <string>

#include "platform/locale.h"

namespace qvn {

// The path up to and including its last separator ("\" or "/"); empty
// where it has none. lead_byte(byte): whether byte begins a character of
// two bytes.
template <typename LeadByte>
std::string DirectoryOf(const std::string& path, LeadByte lead_byte) {
  size_t end = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' || path[i] == '/')
      end = i + 1;
    else if (lead_byte(path[i]))
      ++i;
  }
  return path.substr(0, end);
}
inline std::string DirectoryOf(Locale& locale, const std::string& path) {
  return DirectoryOf(path, [&locale](char byte) { return locale.IsLeadByte(byte); });
}

// The folder that holds path: the path before its last backslash, empty
// where it has none ("C:\D5\Bin\x.bpl" is in "C:\D5\Bin").
std::string FolderOf(Locale& locale, const std::string& path);

// name in folder, with one backslash between them whether folder ends in
// one or not ("C:\D5" and "C:\" give "C:\D5\Bin" and "C:\Bin").
std::string JoinPath(Locale& locale, const std::string& folder, const std::string& name);

// A volume's root as a folder: "C:" for a full path "C:\...",
// "\\server\share" for a UNC path "\\server\share\..."; empty for any other
// form.
std::string VolumeRootOf(const std::string& full);

// A full path of a folder without the backslash at its end ("C:\X\" and
// "C:\X" are one folder); a volume's own root keeps its "C:\".
template <typename LeadByte>
std::string WithoutEndSlash(std::string full, LeadByte lead_byte) {
  if (full.size() > 3 && full.back() == '\\' && DirectoryOf(full, lead_byte).size() == full.size())
    full.pop_back();
  return full;
}

// Whether the size bytes at a and b are one path as Windows names it,
// blind to the case of ASCII letters alone: any other difference keeps
// them apart (which, where a check hangs on it, can only ever add one).
bool SameAsciiBlind(const char* a, const char* b, size_t size);
inline bool SameAsciiBlind(const std::string& a, const std::string& b) {
  return a.size() == b.size() && SameAsciiBlind(a.data(), b.data(), a.size());
}

}  // namespace qvn

#endif  // QVN_PLATFORM_PATHS_H_
