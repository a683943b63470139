/*
 * Answers file reads, attribute queries and deletions from memory, looking files and directories
 * up by exact path, so letter case matters.
 */
#include "platform/virtual_file_system.h"

namespace qvn {
namespace {
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorSharingViolation = 32;
}  // namespace

long VirtualFileSystem::ReadWholeFile(const std::string& path, std::string* contents) {
  auto it = files_.find(path);
  if (it == files_.end()) return kErrorFileNotFound;
  // Tested after existence: a locked path without a file gives 2, not 32.
  if (read_locked_.count(path)) return kErrorSharingViolation;
  *contents = it->second.contents;
  return 0;
}

uint32_t VirtualFileSystem::GetFileAttributes(const std::string& path) {
  // Directories are asked first, so a path entered as both reports as a directory.
  if (directories_.count(path)) return kFileAttributeDirectory;
  auto it = files_.find(path);
  return it == files_.end() ? kInvalidFileAttributes : it->second.attributes;
}

bool VirtualFileSystem::DeleteFile(const std::string& path) {
  auto it = files_.find(path);
  // A path known only as a directory is not in files_ and gives false too.
  if (it == files_.end() || (it->second.attributes & kFileAttributeReadOnly)) return false;
  files_.erase(it);
  return true;
}

void VirtualFileSystem::Create(const std::string& path, const std::string& contents) {
  // An existing entry keeps its attributes and write count; only its contents change.
  files_[path].contents = contents;
}

void VirtualFileSystem::MakeDirectory(const std::string& path) { directories_.insert(path); }

const VirtualFileSystem::File* VirtualFileSystem::Find(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : &it->second;
}

}  // namespace qvn
