#include "journal/journal_file_system.h"

#include "base/string_file.h"

namespace qvn {
JournalFileSystem::JournalFileSystem(FileSystem& real, Locale& locale, Journal& journal,
                                     bool dry_run)
    : real_(real), locale_(locale), journal_(journal), dry_run_(dry_run) {}

JournalFileSystem::~JournalFileSystem() = default;

JournalFileSystem::Overlay* JournalFileSystem::Find(const std::string& path) {
  if (overlay_.empty()) return nullptr;
  const std::string id = locale_.AnsiUpperCase(path);
  for (Overlay& entry : overlay_)
    if (entry.id == id) return &entry;
  return nullptr;
}

JournalFileSystem::Overlay& JournalFileSystem::Entry(const std::string& path) {
  if (Overlay* entry = Find(path)) return *entry;
  overlay_.push_back({locale_.AnsiUpperCase(path), std::nullopt, false});
  return overlay_.back();
}

bool JournalFileSystem::TakeTemp(const std::string& path, std::unique_ptr<std::string>* bytes) {
  for (auto it = temp_files_.begin(); it != temp_files_.end(); ++it) {
    if (it->path != path) continue;
    *bytes = std::move(it->bytes);
    temp_files_.erase(it);
    return true;
  }
  return false;
}

std::optional<std::string> JournalFileSystem::Current(const std::string& path) {
  if (const Overlay* kept = Find(path)) return kept->contents;
  std::string contents;
  if (real_.ReadWholeFile(path, &contents) != kErrorSuccess) return std::nullopt;
  return contents;
}

Win32Error JournalFileSystem::ReadWholeFile(const std::string& path, std::string* contents) {
  const Overlay* kept = Find(path);
  if (!kept) return real_.ReadWholeFile(path, contents);
  if (!kept->contents) return kErrorFileNotFound;
  *contents = *kept->contents;
  return kErrorSuccess;
}

uint32_t JournalFileSystem::GetFileAttributes(const std::string& path) {
  const Overlay* kept = Find(path);
  if (!kept) return real_.GetFileAttributes(path);
  if (!kept->contents) return kInvalidFileAttributes;
  // A replaced file keeps the attributes of the one it replaced.
  const uint32_t real = real_.GetFileAttributes(path);
  return real == kInvalidFileAttributes ? kFileAttributeArchive : real;
}

Win32Error JournalFileSystem::DeleteFile(const std::string& path) {
  // A temporary file that was never put in place is no change of the run.
  std::unique_ptr<std::string> bytes;
  if (TakeTemp(path, &bytes)) return dry_run_ ? kErrorSuccess : real_.DeleteFile(path);
  if (!dry_run_) {
    const Win32Error rc = real_.DeleteFile(path);
    if (rc != kErrorSuccess) return rc;
    journal_.FileDeleted(path);
    return kErrorSuccess;
  }
  bool existed = true;
  if (const Overlay* kept = Find(path)) {
    if (!kept->contents) return kErrorFileNotFound;
    existed = kept->existed;
  } else {
    // What Windows refuses to delete: nothing there, a folder, a read-only
    // file, or one that another program holds open.
    const uint32_t attributes = real_.GetFileAttributes(path);
    if (attributes == kInvalidFileAttributes) return kErrorFileNotFound;
    if (attributes & (kFileAttributeDirectory | kFileAttributeReadOnly)) return kErrorAccessDenied;
    const Win32Error writable = real_.CheckWritable(path);
    if (writable != kErrorSuccess) return writable;
  }
  Overlay& entry = Entry(path);
  entry.existed = existed;
  entry.contents.reset();
  journal_.FileDeleted(path);
  return kErrorSuccess;
}

Win32Error JournalFileSystem::CheckWritable(const std::string& path) {
  const Overlay* kept = Find(path);
  if (!kept) return real_.CheckWritable(path);
  if (!kept->contents) return kErrorFileNotFound;
  return kept->existed ? real_.CheckWritable(path) : kErrorSuccess;
}

Win32Error JournalFileSystem::CreateTempFile(const std::string& near_path, std::string* temp_path,
                                             std::unique_ptr<WritableFile>* file) {
  if (!dry_run_) {
    const Win32Error rc = real_.CreateTempFile(near_path, temp_path, file);
    if (rc == kErrorSuccess) temp_files_.push_back({*temp_path, nullptr});
    return rc;
  }
  // "<" cannot stand in a Windows file name, so this path never names a
  // real file; nothing but this class ever looks inside it.
  *temp_path = near_path + "<dry run " + std::to_string(++temp_counter_) + ">";
  temp_files_.push_back({*temp_path, std::make_unique<std::string>()});
  // A dry run's temporary file: its bytes stay in memory.
  file->reset(new StringFile(temp_files_.back().bytes.get()));
  return kErrorSuccess;
}

Win32Error JournalFileSystem::ReplaceFile(const std::string& target,
                                          const std::string& replacement) {
  std::unique_ptr<std::string> kept;
  if (dry_run_) {
    // Only a file of this run can be put in place: nothing else is passed on.
    if (!TakeTemp(replacement, &kept) || !kept) return kErrorFileNotFound;
    const std::optional<std::string> before = Current(target);
    const bool existed = real_.GetFileAttributes(target) != kInvalidFileAttributes;
    Overlay& entry = Entry(target);
    entry.existed = existed;
    entry.contents = *kept;
    journal_.FileRewritten(target, before, *kept);
    return kErrorSuccess;
  }
  const std::optional<std::string> before = Current(target);
  std::string after;
  const bool readable = real_.ReadWholeFile(replacement, &after) == kErrorSuccess;
  const Win32Error rc = real_.ReplaceFile(target, replacement);
  if (rc != kErrorSuccess) return rc;
  TakeTemp(replacement, &kept);
  if (readable) journal_.FileRewritten(target, before, after);
  return kErrorSuccess;
}

Win32Error JournalFileSystem::OpenToAppend(const std::string& path,
                                           std::unique_ptr<WritableFile>* file) {
  // The log itself is written in a dry run too.
  return real_.OpenToAppend(path, file);
}

}  // namespace qvn
