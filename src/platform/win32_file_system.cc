/*
 * Reads a whole file into a string in one call, and hands attribute queries and deletions to the
 * ANSI Win32 calls. A read returns the Win32 error code, 0 on success.
 */
#include "platform/win32_windows.h"

#include "platform/win32_handle.h"
#include "platform/win32_platform.h"

namespace qvn {

long Win32FileSystem::ReadWholeFile(const std::string& path, std::string* contents) {
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return static_cast<long>(GetLastError());
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) return static_cast<long>(GetLastError());
  contents->assign(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < contents->size()) {
    DWORD chunk = 0;
    DWORD want = static_cast<DWORD>(contents->size() - done);
    if (!ReadFile(file.get(), &(*contents)[done], want, &chunk, nullptr))
      return static_cast<long>(GetLastError());
    // At the end of the file ReadFile succeeds with zero bytes; without this break done would stop
    // growing and the loop never end. The resize then cuts the unfilled tail.
    if (chunk == 0) break;
    done += chunk;
  }
  contents->resize(done);
  return ERROR_SUCCESS;
}

uint32_t Win32FileSystem::GetFileAttributes(const std::string& path) {
  return ::GetFileAttributesA(path.c_str());
}

bool Win32FileSystem::DeleteFile(const std::string& path) {
  return ::DeleteFileA(path.c_str()) != 0;
}

}  // namespace qvn
