// The file system over the Win32 API: each FileSystem method, in plain
// Win32 I/O where no refused root is above the path, and through the link
// checks below one (checked_folders.h; the roots and the holds are in
// refused_roots.cc).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/temp_file_names.h"
#include "platform/win32/checked_folders.h"
#include "platform/win32/handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/open_file.h"
#include "platform/win32/paths.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace {

// A file the tool writes.
class Win32WritableFile : public WritableFile {
 public:
  explicit Win32WritableFile(HANDLE handle) : file_(handle) {}

  Win32Error Write(const char* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 20));
      DWORD chunk = 0;
      if (!WriteFile(file_.get(), data + done, want, &chunk, nullptr)) return GetLastError();
      if (chunk == 0) return ERROR_DISK_FULL;
      done += chunk;
    }
    return ERROR_SUCCESS;
  }

  Win32Error Flush() override {
    return FlushFileBuffers(file_.get()) ? ERROR_SUCCESS : GetLastError();
  }

 private:
  ScopedHandle file_;
};

// The attributes a replacement takes over; read-only never (such a target
// is refused before), and none that only the file system itself sets.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

Win32FileSystem::Win32FileSystem()
    : own_exports_(std::make_unique<const SystemExports>()), exports_(*own_exports_) {}
Win32FileSystem::Win32FileSystem(const SystemExports& exports) : exports_(exports) {}
Win32FileSystem::~Win32FileSystem() = default;

std::string Win32FileSystem::LinkRefusal() { return refusal_; }

std::string Win32FileSystem::FullPathOf(const std::string& path) {
  return path.empty() ? std::string() : FullOf(path);
}

Win32Error Win32FileSystem::ReadWholeFile(const std::string& path, std::string* contents) {
  return ReadChecked(path, contents, nullptr);
}

Win32Error Win32FileSystem::ViewWholeFile(const std::string& path,
                                          std::unique_ptr<FileView>* view) {
  return ReadChecked(path, nullptr, view);
}

Win32Error Win32FileSystem::ReadChecked(const std::string& path, std::string* contents,
                                        std::unique_ptr<FileView>* view) {
  refusal_.clear();
  CheckedOpen file(checks_);
  const Win32Error opened =
      file.Open(RefusedRootOf(path), path, FoldersHeldFor(path), GENERIC_READ, FILE_SHARE_READ);
  if (opened != ERROR_SUCCESS) return opened;
  return view ? ViewAll(exports_, file.get(), view) : ReadAll(file.get(), contents);
}

uint32_t Win32FileSystem::GetFileAttributes(const std::string& path) {
  return ::GetFileAttributesA(path.c_str());
}

Win32Error Win32FileSystem::DeleteFile(const std::string& path) {
  refusal_.clear();
  const std::string root = RefusedRootOf(path);
  if (root.empty()) return ::DeleteFileA(path.c_str()) ? ERROR_SUCCESS : GetLastError();
  // Most deletions below a refused root find nothing (a ".gid" that Windows
  // Help has not built again, in a VirtualStore folder that may not be
  // there): asked by the path first, that answer costs no walk down the
  // folders. Only "not there" is taken from it; anything that is there, a
  // link included, goes through the checked open.
  if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return error;
  }
  CheckedOpen file(checks_);
  const Win32Error opened =
      file.Open(root, path, FoldersHeldFor(path), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  return opened != ERROR_SUCCESS ? opened : DeleteOpenFile(exports_, file.get());
}

Win32Error Win32FileSystem::CheckWritable(const std::string& path) {
  refusal_.clear();
  CheckedOpen file(checks_);
  return file.Open(RefusedRootOf(path), path, FoldersHeldFor(path), GENERIC_WRITE, 0);
}

namespace {

// Deletes a temporary file that an earlier rewrite left at path (named
// name) in the folder held as folder: only a regular file with a single
// name, listed under exactly that name (not one found by another file's
// short name), neither read-only nor a link, and open nowhere. A run that
// went on without the run lock holds its live temporary file open, shared
// with nobody: that one is left alone.
bool ReclaimLeftover(const CheckedFolders& folder, const std::string& path,
                     const std::string& name) {
  ScopedHandle file(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return false;
  BY_HANDLE_FILE_INFORMATION info;
  return CheckOpenedFile(file.get(), folder, path, &info) == ERROR_SUCCESS &&
         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) &&
         lstrcmpiA(ListedName(path).c_str(), name.c_str()) == 0 &&
         DeleteOpenFile(folder.checks().exports(), file.get()) == ERROR_SUCCESS;
}

HANDLE CreateNew(const std::string& path) {
  // CREATE_NEW follows no link, not even one to nothing.
  return CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

Win32Error Win32FileSystem::CreateTempFile(const std::string& near_path, std::string* temp_path,
                                           std::unique_ptr<WritableFile>* file) {
  file->reset();
  refusal_.clear();
  std::string dir = DirectoryOf(near_path);
  const std::string name = near_path.substr(dir.size());
  // Below a refused root the file goes into the folder that was checked
  // and is held until it is made, and a leftover goes through it.
  FoldersFor folders(checks_);
  const std::string root = RefusedRootOf(near_path);
  if (!root.empty()) {
    const std::string full = FullOf(near_path);
    const Win32Error held = folders.Open(root, full, FoldersHeldFor(full));
    if (held != ERROR_SUCCESS) return held;
    dir = DirectoryOf(full);
  }
  // The names of the rule that the doubles share; none for a name of one
  // character.
  const std::vector<std::string> names = TempFileNames(name, IsAnsiLeadByte);
  if (names.empty()) return ERROR_FILE_EXISTS;
  // Elsewhere a leftover is checked in its folder, opened for it.
  std::optional<CheckedFolders> followed;
  Win32Error followed_opened = ERROR_SUCCESS;
  const auto reclaim = [&](const std::string& path, const std::string& candidate) {
    if (!root.empty()) return ReclaimLeftover(folders.get(), path, candidate);
    if (!followed) {
      followed.emplace(checks_);
      followed_opened = followed->OpenFollowed(dir);
    }
    return followed_opened == ERROR_SUCCESS && ReclaimLeftover(*followed, path, candidate);
  };
  for (const std::string& candidate : names) {
    const std::string path = dir + candidate;
    // Once the file is made, the later names are only looked at for what
    // an earlier run left there.
    if (*file) {
      if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) reclaim(path, candidate);
      continue;
    }
    HANDLE handle = CreateNew(path);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
        return static_cast<Win32Error>(error);
      if (reclaim(path, candidate)) handle = CreateNew(path);
      if (handle == INVALID_HANDLE_VALUE) continue;
    }
    file->reset(new Win32WritableFile(handle));
    *temp_path = path;
  }
  return *file ? ERROR_SUCCESS : ERROR_FILE_EXISTS;
}

namespace {

// The attributes a replacement takes from the file it replaces.
DWORD WantedAttributes(DWORD target) {
  const DWORD copied = target & kCopiedAttributes;
  return copied ? copied : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

Win32Error Win32FileSystem::ReplaceFile(const std::string& target, const std::string& replacement) {
  refusal_.clear();
  const std::string root = RefusedRootOf(target);
  if (!root.empty()) return ReplaceChecked(root, target, replacement);
  // MoveFileExA over ReplaceFileA: a rename either happens or not, where
  // ReplaceFileA can fail half-way with the target gone. A rename puts a
  // new entry in place of a link as well, and writes nothing through it.
  const DWORD attributes = ::GetFileAttributesA(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    const DWORD wanted = WantedAttributes(attributes);
    // Most often the new file has them already (archive alone): asking
    // costs no file open, setting does.
    if (::GetFileAttributesA(replacement.c_str()) != wanted &&
        !SetFileAttributesA(replacement.c_str(), wanted))
      return LastError();
  }
  if (!MoveFileExA(replacement.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return LastError();
  return ERROR_SUCCESS;
}

Win32Error Win32FileSystem::ReplaceChecked(const std::string& root, const std::string& target,
                                           const std::string& replacement) {
  // Below a refused root no call after the folders are held takes a path:
  // the replacement is opened in the held folder and checked, and its
  // attributes are set and it is renamed through its handle, into the held
  // folder. The target's attributes are those its handle showed when it
  // was last checked in the held folder (the writability check of a
  // rewrite, right before its new file was made), else those its folder
  // lists for it, asked of the held folder. (GetFileAttributesA of its path would answer
  // the same: Windows answers both with a link's own attributes, Wine both
  // with those of what the link leads to, and the folders on the way are
  // held. So the listing keeps the rule, and guards nothing that a test
  // can show.)
  const std::string full = FullOf(target), full_replacement = FullOf(replacement);
  if (full.empty() || full_replacement.empty()) return LastError();
  const std::string dir = DirectoryOf(full);
  FoldersFor folders(checks_);
  const Win32Error held = folders.Open(root, full, FoldersHeldFor(full));
  if (held != ERROR_SUCCESS) return held;
  DWORD listed = 0;
  const bool known = folders.get().CheckedAttributes(full, &listed);
  // A temporary file is made beside its target, and renamed there alone.
  if (DirectoryOf(full_replacement) != dir) return ERROR_NOT_SAME_DEVICE;
  ScopedHandle moved(CreateFileA(
      full_replacement.c_str(),
      GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, 0,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!moved.valid()) return LastError();
  BY_HANDLE_FILE_INFORMATION info;
  const Win32Error checked = CheckOpenedFile(moved.get(), folders.get(), full_replacement, &info);
  if (checked != ERROR_SUCCESS) return checked;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
  if (known || !ListedNameIn(exports_, folders.get().last(), full, &listed).empty()) {
    const DWORD wanted = WantedAttributes(listed);
    if ((info.dwFileAttributes & ~FILE_ATTRIBUTE_NORMAL) != (wanted & ~FILE_ATTRIBUTE_NORMAL)) {
      const Win32Error set = SetOpenFileAttributes(exports_, moved.get(), wanted);
      if (set != ERROR_SUCCESS) return set;
    }
  }
  const Win32Error renamed =
      RenameOpenFile(exports_, moved.get(), folders.get().last(), full.substr(dir.size()));
  if (renamed != ERROR_SUCCESS) return renamed;
  // In the place of MOVEFILE_WRITE_THROUGH: the renamed file's entry on
  // the disk before the call returns.
  return FlushFileBuffers(moved.get()) ? ERROR_SUCCESS : LastError();
}

Win32Error Win32FileSystem::OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                                         std::unique_ptr<WritableFile>* file) {
  refusal_.clear();
  size_t name_at = std::string::npos;
  const std::string full = FullPath(path, &name_at);
  if (full.empty()) return LastError();
  if (name_at == std::string::npos || name_at == 0) return ERROR_PATH_NOT_FOUND;
  // The folder first: with links on the way refused, every folder from
  // below the volume's root down, checked and held; else the folder with
  // links in it followed (they are on the way, not the file). What the
  // file's own path resolves to is checked against it.
  CheckedFolders folders(checks_);
  const std::string root = links_on_the_way_refused ? VolumeRootOf(full) : std::string();
  if (links_on_the_way_refused && root.empty()) return ERROR_PATH_NOT_FOUND;
  const Win32Error held =
      root.empty() ? folders.OpenFollowed(full.substr(0, name_at)) : folders.Open(root, full);
  if (held != ERROR_SUCCESS) return held;

  // Only appending: every write goes to the end, whatever another writer did.
  constexpr DWORD kAccess = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  // A path a user chose may name a pipe of his, whose server could act as
  // whoever opens it: it gets to identify the tool, never to act as it.
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT |
                           SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
  // CREATE_NEW follows no link, not even one to nothing, so only a name
  // that is free makes a new file; an existing name is opened as it is.
  HANDLE handle =
      CreateFileA(full.c_str(), kAccess, FILE_SHARE_READ, nullptr, CREATE_NEW, kFlags, nullptr);
  if (handle == INVALID_HANDLE_VALUE &&
      (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS))
    handle = CreateFileA(full.c_str(), kAccess, FILE_SHARE_READ, nullptr, OPEN_EXISTING, kFlags,
                         nullptr);
  ScopedHandle opened(handle);
  if (!opened.valid()) return LastError();

  // What was opened: a regular file of its own, not a device or a link.
  BY_HANDLE_FILE_INFORMATION info;
  const Win32Error checked = CheckOpenedFile(opened.get(), folders, full, &info);
  if (checked != ERROR_SUCCESS) return checked;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
  // Windows refuses to write a read-only file; Wine, run as root, would not.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
  file->reset(new Win32WritableFile(opened.release()));
  return ERROR_SUCCESS;
}

}  // namespace qvn
