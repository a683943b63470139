// What the tool takes from the file system: whole-file reads, attributes and
// deletion. Paths are ANSI texts as Windows takes them.
#ifndef QVN_PLATFORM_FILE_SYSTEM_H_
#define QVN_PLATFORM_FILE_SYSTEM_H_

#include <cstdint>
#include <string>

namespace qvn {

constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;  // INVALID_FILE_ATTRIBUTES
constexpr uint32_t kFileAttributeReadOnly = 0x01;
constexpr uint32_t kFileAttributeDirectory = 0x10;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads the whole file while other programs may read but not write it.
  // Returns 0 or the Win32 error code; a missing file is never created.
  virtual long ReadWholeFile(const std::string& path, std::string* contents) = 0;

  // The attribute bits of path, or kInvalidFileAttributes when it is missing.
  virtual uint32_t GetFileAttributes(const std::string& path) = 0;

  // Deletes a file; false when it could not be deleted (or was not there).
  virtual bool DeleteFile(const std::string& path) = 0;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_FILE_SYSTEM_H_
