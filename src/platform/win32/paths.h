// The path helpers of the Win32 layer: those of platform/paths.h read in
// the ANSI code page as the A calls take it (IsDBCSLeadByte), and the full
// path, which only the system can say.
#ifndef QVN_PLATFORM_WIN32_PATHS_H_
#define QVN_PLATFORM_WIN32_PATHS_H_

#include <cstddef>
#include <string>
#include <utility>

#include "platform/paths.h"
#include "platform/win32/windows.h"

namespace qvn {

// Whether byte begins a character of two bytes in the ANSI code page.
inline bool IsAnsiLeadByte(char byte) { return IsDBCSLeadByte(static_cast<BYTE>(byte)) != 0; }

// DirectoryOf and WithoutEndSlash of platform/paths.h in the ANSI code page.
inline std::string DirectoryOf(const std::string& path) {
  return DirectoryOf(path, IsAnsiLeadByte);
}
inline std::string WithoutEndSlash(std::string full) {
  return WithoutEndSlash(std::move(full), IsAnsiLeadByte);
}

// The full path of path (GetFullPathNameA); *name_at is where its last
// component starts (npos when it names a folder, ending in a backslash).
// Empty where the system gives none, GetLastError saying why.
std::string FullPath(const std::string& path, size_t* name_at);
// The full path of path alone.
std::string FullOf(const std::string& path);

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_PATHS_H_
