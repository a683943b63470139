// Files that cannot be read, each for another cause, and the error each
// read gives: the cases of a reader that must name the file and keep the
// code whatever the cause (memory running out, a file too long for a
// string, as well as Windows' own refusals).
#ifndef QVN_TESTING_UNREADABLE_FILES_H_
#define QVN_TESTING_UNREADABLE_FILES_H_

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "testing/virtual_file_system.h"

namespace qvn {

struct UnreadableFile {
  std::string path;
  Win32Error error;
};

// Makes them in *files: held_open (made, held open for writing by another
// program), a missing file, one whose path is too long, a sparse one of
// 3 GiB, and one whose read runs out of memory, and one too long for a
// string, in the library's words.
inline std::vector<UnreadableFile> MakeUnreadableFiles(VirtualFileSystem* files,
                                                       const std::string& held_open) {
  files->Create(held_open, "a");
  files->HoldOpen(held_open, /*for_writing=*/true);
  files->CreateSparse("C:\\huge.ohc", uint64_t{3} << 30);
  files->Create("C:\\no memory.ohc", "a");
  files->ThrowOn("read", "C:\\no memory.ohc", [] { throw std::bad_alloc(); });
  files->Create("C:\\too long.ohc", "a");
  files->ThrowOn("read", "C:\\too long.ohc",
                 [] { throw std::length_error("basic_string::_M_replace_aux"); });
  return {
      {held_open, kErrorSharingViolation},
      {"C:\\missing.ohc", kErrorFileNotFound},
      {"C:\\" + std::string(VirtualFileSystem::kLongestPath, 'x'), kErrorFilenameExcedRange},
      {"C:\\huge.ohc", kErrorNotEnoughMemory},
      {"C:\\no memory.ohc", kErrorNotEnoughMemory},
      {"C:\\too long.ohc", kErrorNotEnoughMemory},
  };
}

}  // namespace qvn

#endif  // QVN_TESTING_UNREADABLE_FILES_H_
