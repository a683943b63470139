// Whole-file reads and writes, folders made and deleted whole, and the
// last-write time, from the outside. Failures throw std::runtime_error.
#ifndef QVN_TESTS_WINE_TOOLKIT_FILES_H_
#define QVN_TESTS_WINE_TOOLKIT_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/windows.h"

namespace qvn {
namespace toolkit {

void WriteFile(const std::string& path, const std::string& bytes);  // creates parent folders
std::string ReadFile(const std::string& path);                      // throws when unreadable
bool FileExists(const std::string& path);                           // a file, not a folder
bool DirectoryExists(const std::string& path);
void MakeDirs(const std::string& path);    // with every missing parent
void DeleteFile(const std::string& path);  // a file, even a read-only one; missing is fine
void DeleteTree(const std::string& path);  // a folder and all in it; missing is fine

// What a folder holds, without "." and ".." (empty when it is missing).
std::vector<WIN32_FIND_DATAA> ListFolder(const std::string& folder);

// Last-write time in 100 ns units (FILETIME). Setting an old time first lets a
// test see a rewrite of a file even when its content comes out the same.
uint64_t FileTimeValue(const FILETIME& time);
uint64_t LastWriteTime(const std::string& path);
void SetLastWriteTime(const std::string& path, uint64_t time);

}  // namespace toolkit
}  // namespace qvn

#endif  // QVN_TESTS_WINE_TOOLKIT_FILES_H_
