/*
 * Wraps a given registry or file system backend with a journal layer, so that the contract cases
 * exercise the journal while set-up calls go straight to the wrapped backend. Reads from outside
 * depend on the mode: a dry run has to consult the journal layer, since its changes never reach
 * the wrapped backend.
 */
#include "journal_backends.h"

#include <utility>

namespace qvn {

// Members initialise in declaration order, so below_ and locale_ must stay declared ahead of
// journal_ and registry_, which are built from them. The parameters are already moved from by
// then.
JournalRegistryBackend::JournalRegistryBackend(std::unique_ptr<RegistryBackend> below,
                                               std::unique_ptr<Locale> locale, bool dry_run)
    : below_(std::move(below)),
      locale_(std::move(locale)),
      journal_(*locale_, nullptr),
      registry_(below_->api(), *locale_, journal_, dry_run),
      dry_run_(dry_run) {}

void JournalRegistryBackend::Put(const std::string& name, uint32_t type, const std::string& data) {
  below_->Put(name, type, data);
}

bool JournalRegistryBackend::Raw(const std::string& name, uint32_t* type, std::string* data) {
  if (!dry_run_) return below_->Raw(name, type, data);
  RegistryKey key = 0;
  if (registry_.OpenKey(RootKey::kCurrentUser, kContractKey, kKeyRead, &key) != kErrorSuccess)
    return false;
  // The result is kept so that the key is closed whether or not the value was found.
  const bool found = registry_.QueryValue(key, name, type, data) == kErrorSuccess;
  registry_.CloseKey(key);
  return found;
}

JournalFileSystemBackend::JournalFileSystemBackend(std::unique_ptr<FileSystemBackend> below,
                                                   std::unique_ptr<Locale> locale, bool dry_run)
    : below_(std::move(below)),
      locale_(std::move(locale)),
      journal_(*locale_, nullptr),
      files_(below_->files(), *locale_, journal_, dry_run),
      dry_run_(dry_run) {}

void JournalFileSystemBackend::Put(const std::string& path, const std::string& bytes) {
  below_->Put(path, bytes);
}

void JournalFileSystemBackend::SetAttributes(const std::string& path, uint32_t attributes) {
  below_->SetAttributes(path, attributes);
}

std::shared_ptr<void> JournalFileSystemBackend::HoldOpen(const std::string& path, Hold how) {
  return below_->HoldOpen(path, how);
}

// The files below, and those that a dry run keeps in the folder itself in
// their place: added where the disk has none, taken away where it deleted
// one the disk has.
int JournalFileSystemBackend::FilesInDir() {
  int count = below_->FilesInDir();
  const std::string folder = dir() + "\\";
  for (const auto& [path, there] : files_.KeptFiles()) {
    // The trailing backslash in folder keeps out siblings: for C:\t, C:\t\a counts, but C:\t2\a
    // and C:\t\sub\a do not.
    if (path.compare(0, folder.size(), folder) != 0 ||
        path.find('\\', folder.size()) != std::string::npos)
      continue;
    const uint32_t below = below_->files().GetFileAttributes(path);
    const bool on_disk = below != kInvalidFileAttributes && !(below & kFileAttributeDirectory);
    // With a and b on disk, a deleted, b rewritten and c new, this gives 2 - 1 + 0 + 1 = 2.
    count += (there && !on_disk) - (!there && on_disk);
  }
  return count;
}

void JournalFileSystemBackend::MakeHardLink(const std::string& link, const std::string& existing) {
  below_->MakeHardLink(link, existing);
}

void JournalFileSystemBackend::MakeDir(const std::string& path) { below_->MakeDir(path); }

}  // namespace qvn
