// An in-memory file system for tests: files and directories by exact path,
// each file with its bytes and attributes.
#ifndef QVN_PLATFORM_VIRTUAL_FILE_SYSTEM_H_
#define QVN_PLATFORM_VIRTUAL_FILE_SYSTEM_H_

#include <map>
#include <set>
#include <string>

#include "platform/file_system.h"

namespace qvn {

class VirtualFileSystem : public FileSystem {
 public:
  struct File {
    std::string contents;
    uint32_t attributes = 0x20;  // FILE_ATTRIBUTE_ARCHIVE
    int writes = 0;              // times the file was written
  };

  // FileSystem.
  long ReadWholeFile(const std::string& path, std::string* contents) override;
  uint32_t GetFileAttributes(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;

  // Test set-up and inspection.
  void Create(const std::string& path, const std::string& contents);
  void MakeDirectory(const std::string& path);
  const File* Find(const std::string& path) const;
  bool Exists(const std::string& path) const { return Find(path) != nullptr; }
  // Opens that fail as if another program held the file open for writing.
  void LockForReading(const std::string& path) { read_locked_.insert(path); }

  std::map<std::string, File>& files() { return files_; }

 private:
  std::map<std::string, File> files_;
  std::set<std::string> directories_;
  std::set<std::string> read_locked_;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_VIRTUAL_FILE_SYSTEM_H_
