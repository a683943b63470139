#include "journal/journal_file_system.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/text.h"

namespace qvn {

// A dry run's temporary file: its bytes go to the overlay, and the file is
// open, shared with nobody, until the writer goes.
class JournalFileSystem::DryFile : public WritableFile {
 public:
  explicit DryFile(Kept* kept) : kept_(kept) { kept_->open = true; }
  ~DryFile() override { kept_->open = false; }
  DryFile(const DryFile&) = delete;
  DryFile& operator=(const DryFile&) = delete;

  Win32Error Write(const char* data, size_t size) override {
    kept_->contents->append(data, size);
    return kErrorSuccess;
  }
  Win32Error Flush() override { return kErrorSuccess; }

 private:
  Kept* kept_;
};

JournalFileSystem::JournalFileSystem(FileSystem& real, Locale& locale, Journal& journal,
                                     bool dry_run)
    : ProxyFileSystem(real), real_(real), locale_(locale), journal_(journal), dry_run_(dry_run) {}

JournalFileSystem::~JournalFileSystem() = default;

JournalFileSystem::Kept* JournalFileSystem::Find(const std::string& path) {
  if (overlay_.empty()) return nullptr;
  const std::string id = locale_.AnsiUpperCase(path);
  for (Kept& kept : overlay_)
    if (kept.id == id) return &kept;
  return nullptr;
}

JournalFileSystem::Kept& JournalFileSystem::Entry(const std::string& path) {
  if (Kept* kept = Find(path)) return *kept;
  overlay_.push_back({path, locale_.AnsiUpperCase(path), std::nullopt});
  return overlay_.back();
}

std::vector<std::pair<std::string, bool>> JournalFileSystem::KeptFiles() const {
  std::vector<std::pair<std::string, bool>> files;
  for (const Kept& kept : overlay_) files.emplace_back(kept.path, kept.contents.has_value());
  return files;
}

std::optional<std::string> JournalFileSystem::Current(const std::string& path) {
  if (const Kept* kept = Find(path)) return kept->contents;
  std::string contents;
  if (real_.ReadWholeFile(path, &contents) != kErrorSuccess) return std::nullopt;
  return contents;
}

Win32Error JournalFileSystem::ReadWholeFile(const std::string& path, std::string* contents) {
  const Kept* kept = Find(path);
  if (!kept) return real_.ReadWholeFile(path, contents);
  if (!kept->contents) return kErrorFileNotFound;
  if (kept->open) return kErrorSharingViolation;
  *contents = *kept->contents;
  return kErrorSuccess;
}

Win32Error JournalFileSystem::ViewWholeFile(const std::string& path,
                                            std::unique_ptr<FileView>* view) {
  return Find(path) ? CopyWholeFile(*this, path, view) : real_.ViewWholeFile(path, view);
}

uint32_t JournalFileSystem::GetFileAttributes(const std::string& path) {
  const Kept* kept = Find(path);
  if (!kept) return real_.GetFileAttributes(path);
  if (!kept->contents) return kInvalidFileAttributes;
  if (kept->temporary) return kFileAttributeArchive;
  // A replaced file keeps the attributes of the one it replaced; a new one
  // has the archive bit alone, as the system gives it.
  const uint32_t real = real_.GetFileAttributes(path);
  return real == kInvalidFileAttributes ? kFileAttributeArchive : real;
}

uint32_t JournalFileSystem::ProbeAttributes(const std::string& path) {
  return Find(path) ? GetFileAttributes(path) : real_.ProbeAttributes(path);
}

Win32Error JournalFileSystem::CheckWritable(const std::string& path) {
  const Kept* kept = Find(path);
  if (!kept) return real_.CheckWritable(path);
  if (!kept->contents) return kErrorFileNotFound;
  if (kept->open) return kErrorSharingViolation;
  return kept->existed ? real_.CheckWritable(path) : kErrorSuccess;
}

Win32Error JournalFileSystem::Refusal(const std::string& path) {
  const uint32_t attributes = GetFileAttributes(path);
  if (attributes == kInvalidFileAttributes) return kErrorSuccess;
  if (attributes & (kFileAttributeDirectory | kFileAttributeReadOnly)) return kErrorAccessDenied;
  return CheckWritable(path);
}

Win32Error JournalFileSystem::DeleteFile(const std::string& path) {
  if (dry_run_) return DryDelete(path);
  const Win32Error rc = real_.DeleteFile(path);
  // A temporary file that was never put in place is no change of the run.
  const auto temp = std::find(temp_files_.begin(), temp_files_.end(), path);
  if (temp != temp_files_.end()) {
    if (rc == kErrorSuccess) temp_files_.erase(temp);
    return rc;
  }
  if (rc == kErrorSuccess) journal_.FileDeleted(path);
  return rc;
}

Win32Error JournalFileSystem::DryDelete(const std::string& path) {
  // What the disk refuses to delete: nothing there, a folder, a read-only
  // file, or one that a program (this one too) holds open.
  if (GetFileAttributes(path) == kInvalidFileAttributes) return kErrorFileNotFound;
  const Win32Error refused = Refusal(path);
  if (refused != kErrorSuccess) return refused;
  Kept& kept = Entry(path);
  kept.contents.reset();
  if (!kept.temporary) journal_.FileDeleted(path);
  return kErrorSuccess;
}

Win32Error JournalFileSystem::CreateTempFile(const std::string& near_path, std::string* temp_path,
                                             std::unique_ptr<WritableFile>* file) {
  if (dry_run_) return DryCreateTemp(near_path, temp_path, file);
  const Win32Error rc = real_.CreateTempFile(near_path, temp_path, file);
  if (rc == kErrorSuccess) temp_files_.push_back(*temp_path);
  return rc;
}

Win32Error JournalFileSystem::DryCreateTemp(const std::string& near_path, std::string* temp_path,
                                            std::unique_ptr<WritableFile>* file) {
  // Beside near_path, in a folder that is there. Separators are
  // characters, never the second byte of a double-byte one.
  const size_t backslash = LastCharIndex(locale_, near_path, '\\');
  const size_t slash = LastCharIndex(locale_, near_path, '/');
  const size_t end = backslash == std::string::npos ? slash
                     : slash == std::string::npos   ? backslash
                                                    : std::max(backslash, slash);
  if (end != std::string::npos) {
    // A drive's root keeps its backslash: "C:" alone is a folder on C:.
    const bool root = end == 2 && near_path[1] == ':';
    const uint32_t folder = GetFileAttributes(near_path.substr(0, root ? 3 : end));
    if (folder == kInvalidFileAttributes || !(folder & kFileAttributeDirectory))
      return kErrorPathNotFound;
  }
  // Where a link on the way would make the disk refuse the file (below a
  // folder an unelevated user can change), the dry run refuses it too: the
  // target's check meets the same folders.
  if (real_.CheckWritable(near_path) == kErrorCantAccessFile) return kErrorCantAccessFile;
  // "<" cannot stand in a Windows file name, so this path never names a
  // real file; nothing but this class ever looks inside it.
  *temp_path = near_path + "<dry run " + std::to_string(++temp_counter_) + ">";
  Kept& kept = Entry(*temp_path);
  kept.contents = std::string();
  kept.temporary = true;
  file->reset(new DryFile(&kept));
  return kErrorSuccess;
}

Win32Error JournalFileSystem::ReplaceFile(const std::string& target,
                                          const std::string& replacement) {
  if (dry_run_) return DryReplace(target, replacement);
  const std::optional<std::string> before = Current(target);
  std::string after;
  const bool readable = real_.ReadWholeFile(replacement, &after) == kErrorSuccess;
  const Win32Error rc = real_.ReplaceFile(target, replacement);
  if (rc != kErrorSuccess) return rc;
  temp_files_.erase(std::remove(temp_files_.begin(), temp_files_.end(), replacement),
                    temp_files_.end());
  if (readable) journal_.FileRewritten(target, before, after);
  return kErrorSuccess;
}

Win32Error JournalFileSystem::DryReplace(const std::string& target,
                                         const std::string& replacement) {
  if (real_.CheckWritable(target) == kErrorCantAccessFile) return kErrorCantAccessFile;
  // Only a file of this run can be put in place: nothing else is passed on.
  Kept* temp = Find(replacement);
  if (!temp || !temp->temporary || !temp->contents) return kErrorFileNotFound;
  if (temp->open) return kErrorSharingViolation;
  // What the disk refuses to replace: a folder, a read-only file, or one
  // that another program holds open, which cannot be renamed over (access
  // denied, not a sharing violation). Both files then stay as they were.
  if (Refusal(target) != kErrorSuccess) return kErrorAccessDenied;
  const std::optional<std::string> before = Current(target);
  const bool existed = real_.GetFileAttributes(target) != kInvalidFileAttributes;
  std::string bytes = std::move(*temp->contents);
  temp->contents.reset();
  Kept& kept = Entry(target);
  kept.existed = existed;
  kept.contents = std::move(bytes);
  journal_.FileRewritten(target, before, *kept.contents);
  return kErrorSuccess;
}

Win32Error JournalFileSystem::OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                                           std::unique_ptr<WritableFile>* file) {
  // The log itself is written in a dry run too.
  return real_.OpenToAppend(path, links_on_the_way_refused, file);
}

}  // namespace qvn
