#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/win32/folder_security.h"
#include "platform/win32/handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/platform.h"
#include "platform/win32/text.h"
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

// The path up to and including its last separator, found character by
// character: on a double-byte code page the second byte of a character can
// be that of a backslash.
std::string DirectoryOf(const std::string& path) {
  size_t end = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' || path[i] == '/')
      end = i + 1;
    else if (IsDBCSLeadByte(static_cast<BYTE>(path[i])))
      ++i;
  }
  return path.substr(0, end);
}

// The attributes a replacement takes over; read-only never (such a target
// is refused before), and none that only the file system itself sets.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The full path of path; *name_at is where its last component starts
// (npos when it names a folder, ending in a backslash).
std::string FullPath(const std::string& path, size_t* name_at) {
  std::string full(MAX_PATH, '\0');
  for (;;) {
    char* name = nullptr;
    const DWORD size =
        GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), &full[0], &name);
    if (size == 0) return std::string();
    if (size < full.size()) {
      *name_at = name ? static_cast<size_t>(name - full.data()) : std::string::npos;
      full.resize(size);
      return full;
    }
    full.assign(size, '\0');
  }
}

// The path of an open file or folder as the system resolved it, every
// link followed; empty where the system cannot say. GetFinalPathNameByHandleW
// is looked up at run time, as Windows before Vista lacks it; there the
// reparse point attribute alone tells a link. The wide form, turned into the
// ANSI code page here as the ANSI form would: under Wine that one asks the
// wide one twice, for the size and then for the path, each a round trip to
// the wineserver.
std::string FinalPath(HANDLE handle) {
  using GetFinalPath = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
  static const auto get_final_path =
      SystemExport<GetFinalPath>("kernel32.dll", "GetFinalPathNameByHandleW");
  if (!get_final_path) return std::string();
  std::u16string wide(MAX_PATH, u'\0');
  for (;;) {
    const DWORD size = get_final_path(handle, reinterpret_cast<LPWSTR>(&wide[0]),
                                      static_cast<DWORD>(wide.size()), 0);
    if (size == 0) return std::string();
    if (size < wide.size()) return Utf16ToCodePage(CP_ACP, wide.substr(0, size));
    wide.assign(size + 1, u'\0');
  }
}

// What the ntdll calls below report besides their status.
struct IoStatusBlock {
  void* status;
  ULONG_PTR information;
};

// The name under which the folder lists the last component of full: a
// link's own name, and the Win32Error form of a short one; *attributes as the
// folder lists them, where Wine shows a folder link as a reparse point.
std::string ListedName(const std::string& full, DWORD* attributes = nullptr) {
  WIN32_FIND_DATAA data;
  const HANDLE find = FindFirstFileA(full.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return std::string();
  FindClose(find);
  if (attributes) *attributes = data.dwFileAttributes;
  return data.cFileName;
}

// ListedName, asked of the folder held open that holds the entry, by
// NtQueryDirectoryFile (ntdll, since Windows NT) with the name as its
// pattern: FindFirstFileA opens the folder again by its path for the same
// question, a round trip to the wineserver under Wine for each of the open,
// the handle's file descriptor and the close. ListedName where the name
// would be a pattern or the folder will not answer so, and where it answers
// with another name than the one asked for: Windows before 8 keeps the
// first pattern that a handle was asked with, so a folder held for several
// operations answers there with an earlier entry, and a short name is
// answered with the long one, which the listing by path gives as well.
std::string ListedNameIn(HANDLE folder, const std::string& full, DWORD* attributes = nullptr) {
  struct UnicodeString {
    USHORT length, maximum_length;
    wchar_t* buffer;
  };
  using QueryDirectoryFile = LONG(WINAPI*)(HANDLE, HANDLE, void*, void*, IoStatusBlock*, void*,
                                           ULONG, int, BOOLEAN, UnicodeString*, BOOLEAN);
  constexpr int kFileDirectoryInformation = 1;
  constexpr size_t kAttributesAt = 56, kNameSizeAt = 60, kNameAt = 64;
  static const auto query = SystemExport<QueryDirectoryFile>("ntdll.dll", "NtQueryDirectoryFile");
  const std::string name = full.substr(DirectoryOf(full).size());
  wchar_t wide[MAX_PATH];
  const int units = name.empty() || name.find_first_of("*?<>\"") != std::string::npos
                        ? 0
                        : MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                                              wide, MAX_PATH);
  if (!query || units <= 0) return ListedName(full, attributes);
  UnicodeString pattern = {static_cast<USHORT>(units * 2), static_cast<USHORT>(units * 2), wide};
  alignas(8) char entry[kNameAt + MAX_PATH * sizeof(wchar_t)];
  IoStatusBlock io = {};
  if (query(folder, nullptr, nullptr, nullptr, &io, entry, sizeof entry, kFileDirectoryInformation,
            TRUE, &pattern, TRUE) < 0)
    return ListedName(full, attributes);
  DWORD listed_attributes = 0, name_size = 0;
  memcpy(&listed_attributes, entry + kAttributesAt, sizeof listed_attributes);
  memcpy(&name_size, entry + kNameSizeAt, sizeof name_size);
  char listed[MAX_PATH * 2];
  const int bytes = WideCharToMultiByte(
      CP_ACP, 0, reinterpret_cast<const wchar_t*>(entry + kNameAt),
      static_cast<int>(name_size / sizeof(wchar_t)), listed, sizeof listed, nullptr, nullptr);
  if (bytes <= 0) return ListedName(full, attributes);
  std::string found(listed, bytes);
  if (lstrcmpiA(found.c_str(), name.c_str()) != 0) return ListedName(full, attributes);
  if (attributes) *attributes = listed_attributes;
  return found;
}

// Whether the open file or folder whose final path is final_entry is the
// entry full of the folder held as folder (final path final_dir), found
// where the folder lists it: its final path is the folder's plus the listed
// name, where the system can say. Wine opens what a Unix symbolic link
// points to, whatever the flags say, and shows no reparse point on the
// handle: there only this tells. The name as given is tried first, as it
// mostly is the listed one, which the folder is asked for only where it
// is not (a short name, say): a final path that names the folder's entry
// of that name is that entry either way.
bool IsListedEntry(const std::string& final_entry, HANDLE folder, const std::string& final_dir,
                   const std::string& full) {
  if (final_dir.empty() || final_entry.empty()) return true;
  // Ending in a separator, found by characters: a folder's name can end in
  // a double-byte character whose second byte is that of a backslash.
  const std::string in_dir =
      final_dir + (DirectoryOf(final_dir).size() == final_dir.size() ? "" : "\\");
  if (lstrcmpiA((in_dir + full.substr(DirectoryOf(full).size())).c_str(), final_entry.c_str()) == 0)
    return true;
  return lstrcmpiA((in_dir + ListedNameIn(folder, full)).c_str(), final_entry.c_str()) == 0;
}

// Whether final_entry is the final path of the folder held (final_dir) and
// the name full gives, byte for byte, letter case too. A link's final path
// is that of what it leads to, and a final path names no link: so it is
// never the path of the link's own name in its folder. Where a final path
// is exactly that, the folder's listing could tell no link there that the
// final path has not; where it differs in any byte (a name given in other
// letter case, a short name), the listing is asked, as it always was.
bool IsExactEntry(const std::string& final_entry, const std::string& final_dir,
                  const std::string& full) {
  if (final_dir.empty() || final_entry.empty()) return false;
  const bool ends = DirectoryOf(final_dir).size() == final_dir.size();
  const size_t name_at = DirectoryOf(full).size();
  const size_t name_size = full.size() - name_at;
  const size_t dir_size = final_dir.size() + (ends ? 0 : 1);
  return name_size > 0 && final_entry.size() == dir_size + name_size &&
         final_entry.compare(0, final_dir.size(), final_dir) == 0 &&
         (ends || final_entry[final_dir.size()] == '\\') &&
         final_entry.compare(dir_size, name_size, full, name_at, name_size) == 0;
}

// A volume's root as a folder that a refused root can be: "C:" for
// C:\..., "\\server\share" for a UNC path; empty for any other form.
std::string VolumeRootOf(const std::string& full) {
  if (full.size() >= 3 && full[1] == ':' && full[2] == '\\') return full.substr(0, 2);
  if (full.compare(0, 2, "\\\\") != 0) return std::string();
  size_t at = full.find('\\', 2);
  if (at == std::string::npos) return std::string();
  at = full.find('\\', at + 1);
  return at == std::string::npos ? std::string() : full.substr(0, at);
}

// Paths compared as Windows names them, blind to the case of ASCII letters
// alone: any other difference keeps them apart, which can only ever add a
// check.
bool SameAsciiBlind(const char* a, const char* b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// The descriptor of what handle is open on (READ_CONTROL) as the folder
// rules take it.
Win32Error ReadFolderSecurity(HANDLE handle, SecurityInfo* security) {
  std::vector<char> descriptor;
  const Win32Error read = ReadHandleSecurity(handle, &descriptor);
  return read != ERROR_SUCCESS ? read : SecurityInfoOf(descriptor.data(), security);
}

// The attributes of an open file or folder and, with links, its number of
// names; the rest of *info stays zero. Asked of NtQueryInformationFile
// (ntdll, since Windows NT) for just these: GetFileInformationByHandle also
// asks the volume for its serial number, which under Wine costs a round
// trip to the mount manager, eight wineserver requests a call. Where the
// ntdll call fails, GetFileInformationByHandle says why.
Win32Error QueryOpenFile(HANDLE file, bool links, BY_HANDLE_FILE_INFORMATION* info) {
  struct BasicInformation {
    LARGE_INTEGER times[4];
    ULONG attributes;
  };
  struct StandardInformation {
    LARGE_INTEGER sizes[2];
    ULONG links;
    BOOLEAN delete_pending, directory;
  };
  using QueryInformationFile = LONG(WINAPI*)(HANDLE, IoStatusBlock*, void*, ULONG, int);
  constexpr int kFileBasicInformation = 4, kFileStandardInformation = 5;
  static const auto query =
      SystemExport<QueryInformationFile>("ntdll.dll", "NtQueryInformationFile");
  *info = BY_HANDLE_FILE_INFORMATION();
  IoStatusBlock io = {};
  BasicInformation basic = {};
  StandardInformation standard = {};
  if (query && query(file, &io, &basic, sizeof basic, kFileBasicInformation) >= 0 &&
      (!links || query(file, &io, &standard, sizeof standard, kFileStandardInformation) >= 0)) {
    info->dwFileAttributes = basic.attributes;
    info->nNumberOfLinks = standard.links;
    return ERROR_SUCCESS;
  }
  return GetFileInformationByHandle(file, info) ? ERROR_SUCCESS : LastError();
}

// The folders of a path from below a root down to the folder that holds
// the file, each opened without following a link and refused when it is
// one. They stay open, shared with nobody who would delete or rename
// them, while the tool works in the last one: none of them can be swapped
// for a link meanwhile.
class CheckedFolders {
 public:
  // root: a folder without a backslash at its end; full: the full path of
  // a file below it.
  Win32Error Open(const std::string& root, const std::string& full) {
    held_.clear();
    const std::string folder = DirectoryOf(full);  // with its backslash
    if (folder.size() <= root.size()) return ERROR_PATH_NOT_FOUND;
    // The root itself, followed: it is not the user's to change.
    Win32Error opened = Add(root + "\\", false);
    for (size_t i = root.size() + 1; opened == ERROR_SUCCESS && i < folder.size(); ++i) {
      if (folder[i] == '\\')
        opened = Add(folder.substr(0, i), true);
      else if (IsDBCSLeadByte(static_cast<BYTE>(folder[i])))
        ++i;
    }
    return opened;
  }
  // The folder alone, links on the way followed: where nothing is refused,
  // the folder that an operation lists or works in.
  Win32Error OpenFollowed(const std::string& folder) {
    held_.clear();
    return Add(folder, false);
  }
  // Opens dir (a full path with its backslash) from its volume's root
  // down and decides whose it is, as FileSystem::DecideFolder says. The
  // folders stay held, from the volume's root down, where the walk came
  // through: then *root_size is the size of the folder below which links
  // are refused (none for the administrators'), and *scope_size that of the
  // first folder of the user's (or of dir, when it is add-only).
  Win32Error Decide(const std::string& dir, FolderKind* kind, SecurityInfo* security,
                    size_t* root_size, size_t* scope_size) {
    held_.clear();
    *kind = FolderKind::kUser;
    *root_size = *scope_size = 0;
    const std::string volume = VolumeRootOf(dir);
    if (volume.empty() || DirectoryOf(dir).size() != dir.size()) return ERROR_PATH_NOT_FOUND;
    // The volume's root is no link, whatever its folder is.
    FolderKind here = FolderKind::kUser;
    Win32Error opened = Add(volume + "\\", false, security);
    if (opened != ERROR_SUCCESS) return opened;
    here = ClassifyFolder(*security);
    bool users = here == FolderKind::kUser;
    size_t first_user = users ? volume.size() : 0;
    size_t parent = volume.size();
    for (size_t i = volume.size() + 1; i < dir.size(); ++i) {
      if (dir[i] != '\\') {
        if (IsDBCSLeadByte(static_cast<BYTE>(dir[i]))) ++i;
        continue;
      }
      const std::string path = dir.substr(0, i);
      std::string link_owner;
      opened = Add(path, true, security, users ? nullptr : &link_owner);
      if (opened != ERROR_SUCCESS) return opened;
      if (!link_owner.empty()) {
        // A link that only the administrators' side could have made or
        // changed is theirs to lead anywhere: it is followed, and what it
        // leads to is judged on. (Its owner is asked only while no folder
        // so far is the user's: in one of his, Add refuses any link.)
        if (!IsAdministratorsSide(link_owner)) return ERROR_CANT_ACCESS_FILE;
        opened = Add(path, false, security);
        if (opened != ERROR_SUCCESS) return opened;
      }
      here = ClassifyFolder(*security);
      if (!users && here == FolderKind::kUser) {
        users = true;
        first_user = i;
      }
      if (!users) parent = i;
    }
    if (users) {
      *kind = FolderKind::kUser;
      // The last folder above his first one; the volume's root where that
      // is his own (parent moves only while no folder on the way is his).
      *root_size = parent;
      *scope_size = first_user;
    } else {
      *kind = here;
      *root_size = *scope_size = here == FolderKind::kAddOnly ? dir.size() - 1 : 0;
    }
    return ERROR_SUCCESS;
  }

  // The folder that holds the file.
  HANDLE last() const { return held_.back().handle->get(); }
  // Its final path, asked of the system once for all the checks made in it.
  const std::string& last_final() const { return FinalOf(held_.back()); }
  // The attributes that the last file checked in the last folder showed on
  // its handle (CheckOpenedFile), by its full path: a rewrite checks its
  // target there right before the new file is made, and the rename gives
  // them to that, with no listing asked again.
  void NoteChecked(const std::string& full, DWORD attributes) const {
    checked_full_ = full;
    checked_attributes_ = attributes;
  }
  bool CheckedAttributes(const std::string& full, DWORD* attributes) const {
    if (checked_full_.empty() || checked_full_ != full) return false;
    *attributes = checked_attributes_;
    return true;
  }

 private:
  struct Held {
    std::unique_ptr<ScopedHandle> handle;
    mutable std::string final_path;
    mutable bool final_known = false;
  };
  static const std::string& FinalOf(const Held& held) {
    if (!held.final_known) {
      held.final_path = FinalPath(held.handle->get());
      held.final_known = true;
    }
    return held.final_path;
  }

  // Opens the folder path and holds it. With refuse_link, a link there
  // is refused with ERROR_CANT_ACCESS_FILE; with a link_owner as well, it
  // is not refused but left open as the link itself, its owner's SID in
  // *link_owner, for the caller to judge (an empty *link_owner: no link).
  // With security, the descriptor of what was held goes there.
  Win32Error Add(const std::string& path, bool refuse_link, SecurityInfo* security = nullptr,
                 std::string* link_owner = nullptr) {
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (refuse_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const DWORD access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE |
                         (security || link_owner ? READ_CONTROL : 0);
    auto folder = std::make_unique<ScopedHandle>(
        CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, flags, nullptr));
    if (!folder->valid()) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : static_cast<Win32Error>(error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    const Win32Error queried = QueryOpenFile(folder->get(), false, &info);
    if (queried != ERROR_SUCCESS) return queried;
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return ERROR_PATH_NOT_FOUND;
    Held added;
    if (refuse_link) {
      bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if (!link) {
        // The folder's final path, asked for this check, is the one that
        // the checks in it take.
        added.final_path = FinalPath(folder->get());
        added.final_known = true;
        if (!IsExactEntry(added.final_path, last_final(), path)) {
          DWORD listed = 0;
          ListedNameIn(last(), path, &listed);
          link = (listed & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
                 !IsListedEntry(added.final_path, last(), last_final(), path);
        }
      }
      if (link) {
        if (!link_owner) return ERROR_CANT_ACCESS_FILE;
        SecurityInfo own;
        const Win32Error read = ReadFolderSecurity(folder->get(), &own);
        if (read != ERROR_SUCCESS) return ERROR_CANT_ACCESS_FILE;
        // Its owner decides; no owner is no one's on the administrators'
        // side.
        *link_owner = own.owner.empty() ? std::string("?") : own.owner;
        return ERROR_SUCCESS;
      }
      if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_PATH_NOT_FOUND;
    }
    if (security) {
      const Win32Error read = ReadFolderSecurity(folder->get(), security);
      if (read != ERROR_SUCCESS) return read;
    }
    added.handle = std::move(folder);
    held_.push_back(std::move(added));
    return ERROR_SUCCESS;
  }

  std::vector<Held> held_;
  mutable std::string checked_full_;
  mutable DWORD checked_attributes_ = 0;
};

// A file opened in the last of folders is that folder's entry full, and
// nothing else: a regular file, no reparse point, a single name, found
// where its folder lists it.
Win32Error CheckOpenedFile(HANDLE file, const CheckedFolders& folders, const std::string& full,
                           BY_HANDLE_FILE_INFORMATION* info) {
  if (GetFileType(file) != FILE_TYPE_DISK) return ERROR_CANT_ACCESS_FILE;
  const Win32Error queried = QueryOpenFile(file, true, info);
  if (queried != ERROR_SUCCESS) return queried;
  if (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ERROR_CANT_ACCESS_FILE;
  if (!IsListedEntry(FinalPath(file), folders.last(), folders.last_final(), full))
    return ERROR_CANT_ACCESS_FILE;
  if (info->nNumberOfLinks != 1 && !(info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return ERROR_TOO_MANY_LINKS;
  folders.NoteChecked(full, info->dwFileAttributes);
  return ERROR_SUCCESS;
}

// What an ntdll call's status means as a Win32 error, by ntdll's own table
// (RtlNtStatusToDosError, since Windows NT): each keeps its cause.
Win32Error ErrorOfStatus(LONG status) {
  if (status >= 0) return ERROR_SUCCESS;
  using ToDosError = ULONG(WINAPI*)(LONG);
  static const auto to_dos_error = SystemExport<ToDosError>("ntdll.dll", "RtlNtStatusToDosError");
  const ULONG error = to_dos_error ? to_dos_error(status) : ERROR_ACCESS_DENIED;
  return error != ERROR_SUCCESS ? static_cast<Win32Error>(error) : ERROR_ACCESS_DENIED;
}

// Marks an open file for deletion, so that what goes is the file that was
// checked, not whatever the name leads to by then. NtSetInformationFile is
// in ntdll since Windows NT; the kernel32 call for it came with Vista.
Win32Error DeleteOpenFile(HANDLE file) {
  using SetInformationFile = LONG(WINAPI*)(HANDLE, IoStatusBlock*, void*, ULONG, int);
  constexpr int kFileDispositionInformation = 13;
  static const auto set_information =
      SystemExport<SetInformationFile>("ntdll.dll", "NtSetInformationFile");
  if (!set_information) return ERROR_CALL_NOT_IMPLEMENTED;
  IoStatusBlock io = {};
  BOOLEAN delete_file = TRUE;
  const LONG status =
      set_information(file, &io, &delete_file, sizeof delete_file, kFileDispositionInformation);
  return ErrorOfStatus(status);
}

Win32Error ReadAll(HANDLE file, std::string* contents) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return LastError();
  // A file larger than memory can hold is refused rather than read cut
  // short, which a rewrite would then make permanent, and before any of it
  // is allocated: a string longer than its max_size() would be a length
  // error, no error code.
  const uint64_t length = static_cast<uint64_t>(size.QuadPart);
  if (length > kLongestReadableFile || length > contents->max_size())
    return ERROR_NOT_ENOUGH_MEMORY;
  try {
    contents->assign(static_cast<size_t>(length), '\0');
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  size_t done = 0;
  while (done < contents->size()) {
    DWORD chunk = 0;
    DWORD want = static_cast<DWORD>(contents->size() - done);
    if (!ReadFile(file, &(*contents)[done], want, &chunk, nullptr)) return LastError();
    if (chunk == 0) break;
    done += chunk;
  }
  contents->resize(done);
  return ERROR_SUCCESS;
}

std::string FullOf(const std::string& path) {
  size_t name_at = std::string::npos;
  return FullPath(path, &name_at);
}

// Where an operation on a file below a refused root works: in the folders
// held for it (Win32FileSystem::HoldFolder), else in its own, opened and
// checked for it.
class FoldersFor {
 public:
  // held: the folders held that hold full directly, or null.
  Win32Error Open(const std::string& root, const std::string& full, const CheckedFolders* held) {
    folders_ = held;
    if (held) return ERROR_SUCCESS;
    folders_ = &own_;
    return own_.Open(root, full);
  }
  const CheckedFolders& get() const { return *folders_; }

 private:
  CheckedFolders own_;
  const CheckedFolders* folders_ = nullptr;
};

// Opens path, below a refused root when root is not empty: the folders on
// the way checked and held (or already held: held), the file itself opened
// as it is and checked.
class CheckedOpen {
 public:
  Win32Error Open(const std::string& root, const std::string& path, const CheckedFolders* held,
                  DWORD access, DWORD share) {
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    std::string target = path;
    if (!root.empty()) {
      target = FullOf(path);
      if (target.empty()) return LastError();
      const Win32Error opened = folders_.Open(root, target, held);
      if (opened != ERROR_SUCCESS) return opened;
      flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    }
    file_ = std::make_unique<ScopedHandle>(
        CreateFileA(target.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr));
    if (!file_->valid()) return LastError();
    if (root.empty()) return ERROR_SUCCESS;
    BY_HANDLE_FILE_INFORMATION info;
    return CheckOpenedFile(file_->get(), folders_.get(), target, &info);
  }
  HANDLE get() const { return file_->get(); }

 private:
  FoldersFor folders_;
  std::unique_ptr<ScopedHandle> file_;
};

}  // namespace

std::string Win32FileSystem::FullPathOf(const std::string& path) {
  return path.empty() ? std::string() : FullOf(path);
}

// The folders of one folder below a refused root, held from HoldFolder
// until the hold goes. Holds may nest; each is taken out of the run's
// chain of them when it goes, wherever it is in it.
class Win32FileSystem::HeldFolder : public FolderHold {
 public:
  HeldFolder(Win32FileSystem& files, std::string dir) : files_(files), dir_(std::move(dir)) {}
  ~HeldFolder() override {
    for (HeldFolder** link = &files_.held_; *link; link = &(*link)->outer_) {
      if (*link == this) {
        *link = outer_;
        break;
      }
    }
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Opens and checks the folders from below root down, and takes the hold
  // into the chain once they are held.
  Win32Error Open(const std::string& root) {
    const Win32Error opened = folders_.Open(root, dir_);
    if (opened != ERROR_SUCCESS) return opened;
    outer_ = files_.held_;
    files_.held_ = this;
    return ERROR_SUCCESS;
  }
  // Opens the folders from the volume's root down and decides on them
  // (CheckedFolders::Decide); the hold is taken into the chain once they
  // are held.
  Win32Error Decide(FolderKind* kind, SecurityInfo* security, size_t* root_size,
                    size_t* scope_size) {
    const Win32Error decided = folders_.Decide(dir_, kind, security, root_size, scope_size);
    if (decided != ERROR_SUCCESS) return decided;
    outer_ = files_.held_;
    files_.held_ = this;
    return ERROR_SUCCESS;
  }
  // Whether the file full (a full path) lies directly in the folder.
  bool Holds(const std::string& full) const {
    const std::string dir = DirectoryOf(full);
    return dir.size() == dir_.size() && SameAsciiBlind(dir.data(), dir_.data(), dir.size());
  }
  const CheckedFolders& folders() const { return folders_; }
  const HeldFolder* outer() const { return outer_; }

 private:
  Win32FileSystem& files_;
  const std::string dir_;  // the folder's full path with its backslash
  CheckedFolders folders_;
  HeldFolder* outer_ = nullptr;
};

std::unique_ptr<FolderHold> Win32FileSystem::HoldFolder(const std::string& folder) {
  const std::string root = RefusedRootOf(folder, true);
  if (root.empty()) return nullptr;
  std::string full = FullOf(folder);
  if (full.empty()) return nullptr;
  if (DirectoryOf(full).size() != full.size()) full += '\\';
  auto hold = std::make_unique<HeldFolder>(*this, full);
  if (hold->Open(root) != ERROR_SUCCESS) return nullptr;
  return hold;
}

const Win32FileSystem::HeldFolder* Win32FileSystem::HeldFor(const std::string& path) const {
  if (!held_) return nullptr;
  const std::string full = FullOf(path);
  for (const HeldFolder* hold = held_; hold; hold = hold->outer())
    if (hold->Holds(full)) return hold;
  return nullptr;
}

namespace {
template <typename Hold>
const CheckedFolders* FoldersOf(const Hold* hold) {
  return hold ? &hold->folders() : nullptr;
}
}  // namespace

namespace {
// "C:\X\" and "C:\X" are one folder; a volume's own root ends in its "\".
std::string WithoutEndSlash(std::string full) {
  if (full.size() > 3 && full.back() == '\\' && DirectoryOf(full).size() == full.size())
    full.pop_back();
  return full;
}
}  // namespace

void Win32FileSystem::RefuseLinksBelow(const std::string& root) {
  size_t name_at = std::string::npos;
  std::string full = FullPath(root, &name_at);
  // A root that has no full form is refused as it stands: the paths below
  // it, which will have none either, then fail rather than go unchecked.
  full = WithoutEndSlash(full.empty() ? root : full);
  AddRefusedRoot(full, full);
}

void Win32FileSystem::AddRefusedRoot(const std::string& root, const std::string& scope) {
  for (const RefusedRoot& known : refused_roots_)
    if (known.root == root && known.scope.size() == scope.size() &&
        SameAsciiBlind(known.scope.data(), scope.data(), scope.size()))
      return;
  refused_roots_.push_back({root, scope});
}

std::string Win32FileSystem::RefusedRootOf(const std::string& path, bool or_itself) const {
  if (refused_roots_.empty()) return std::string();
  std::string full = FullOf(path);
  // No full form, no check: such a path is refused outright, by a root
  // that no operation can open. No model of Windows is known to give one
  // that an operation could reach (Wine and Windows fail GetFullPathNameA
  // exactly where CreateFileA fails on the same ANSI path: too long, or
  // empty), so this guards nothing that a test can show; it keeps the rule
  // should a system give one.
  if (full.empty()) return "\\?";
  if (or_itself) full = WithoutEndSlash(full);
  for (const RefusedRoot& refused : refused_roots_) {
    const std::string& scope = refused.scope;
    const bool below = full.size() > scope.size() + 1 && full[scope.size()] == '\\';
    const bool itself = full.size() == scope.size() && (or_itself || scope != refused.root);
    if ((below || itself) && SameAsciiBlind(scope.data(), full.data(), scope.size()))
      return refused.root;
  }
  return std::string();
}

FolderDecision Win32FileSystem::DecideFolder(const std::string& folder) {
  FolderDecision decision;
  std::string full = FullOf(folder);
  if (full.empty()) {
    decision.refused = LastError() ? LastError() : ERROR_PATH_NOT_FOUND;
    RefuseLinksBelow(folder);
    return decision;
  }
  if (DirectoryOf(full).size() != full.size()) full += '\\';
  auto hold = std::make_unique<HeldFolder>(*this, full);
  size_t root_size = 0, scope_size = 0;
  decision.refused = hold->Decide(&decision.kind, &decision.security, &root_size, &scope_size);
  if (decision.refused != ERROR_SUCCESS) {
    // Whatever could not be judged is the user's, links in it refused from
    // its volume's root down: every operation in it then fails as well.
    decision.kind = FolderKind::kUser;
    const std::string volume = VolumeRootOf(full);
    AddRefusedRoot(volume.empty() ? "\\?" : volume, WithoutEndSlash(full));
    return decision;
  }
  if (decision.kind != FolderKind::kAdministrators)
    AddRefusedRoot(full.substr(0, root_size), full.substr(0, scope_size));
  decision.hold = std::move(hold);
  return decision;
}

Win32Error Win32FileSystem::ReadWholeFile(const std::string& path, std::string* contents) {
  CheckedOpen file;
  const Win32Error opened =
      file.Open(RefusedRootOf(path), path, FoldersOf(HeldFor(path)), GENERIC_READ, FILE_SHARE_READ);
  if (opened != ERROR_SUCCESS) return opened;
  return ReadAll(file.get(), contents);
}

uint32_t Win32FileSystem::GetFileAttributes(const std::string& path) {
  return ::GetFileAttributesA(path.c_str());
}

Win32Error Win32FileSystem::DeleteFile(const std::string& path) {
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
  CheckedOpen file;
  const Win32Error opened =
      file.Open(root, path, FoldersOf(HeldFor(path)), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  return opened != ERROR_SUCCESS ? opened : DeleteOpenFile(file.get());
}

Win32Error Win32FileSystem::CheckWritable(const std::string& path) {
  CheckedOpen file;
  return file.Open(RefusedRootOf(path), path, FoldersOf(HeldFor(path)), GENERIC_WRITE, 0);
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
         DeleteOpenFile(file.get()) == ERROR_SUCCESS;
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
  std::string dir = DirectoryOf(near_path);
  const std::string name = near_path.substr(dir.size());
  // Below a refused root the file goes into the folder that was checked
  // and is held until it is made, and a leftover goes through it.
  FoldersFor folders;
  const std::string root = RefusedRootOf(near_path);
  if (!root.empty()) {
    const std::string full = FullOf(near_path);
    const Win32Error held = folders.Open(root, full, FoldersOf(HeldFor(full)));
    if (held != ERROR_SUCCESS) return held;
    dir = DirectoryOf(full);
  }
  // The names "~", a letter, and the target's name without the characters
  // of its first two bytes: no longer than the target's own name, so that a
  // target path that Windows takes (below MAX_PATH) is never refused for
  // the longer path of its temporary file, and found again by the next
  // rewrite of the same file, which reclaims what a killed run left. A
  // double-byte character is skipped whole: its second byte can be that of
  // a backslash. The target's own name is never one of them; the "~1",
  // "~2"... of earlier versions never are either, and are left alone.
  size_t skip = 0;
  while (skip < 2 && skip < name.size())
    skip += IsDBCSLeadByte(static_cast<BYTE>(name[skip])) && skip + 1 < name.size() ? 2 : 1;
  if (skip < 2) return ERROR_FILE_EXISTS;  // a name of one character has none
  // Elsewhere a leftover is checked in its folder, opened for it.
  std::unique_ptr<CheckedFolders> followed;
  Win32Error followed_opened = ERROR_SUCCESS;
  const auto reclaim = [&](const std::string& path, const std::string& candidate) {
    if (!root.empty()) return ReclaimLeftover(folders.get(), path, candidate);
    if (!followed) {
      followed = std::make_unique<CheckedFolders>();
      followed_opened = followed->OpenFollowed(dir);
    }
    return followed_opened == ERROR_SUCCESS && ReclaimLeftover(*followed, path, candidate);
  };
  for (char letter = 'a'; letter < 'a' + kTempFileNames; ++letter) {
    const std::string candidate = std::string("~") + letter + name.substr(skip);
    if (lstrcmpiA(candidate.c_str(), name.c_str()) == 0) continue;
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

using SetInformationFile = LONG(WINAPI*)(HANDLE, IoStatusBlock*, void*, ULONG, int);

// Sets the attributes of an open file through its handle, its times left
// as they are (NtSetInformationFile, file basic information).
Win32Error SetOpenFileAttributes(HANDLE file, DWORD attributes) {
  struct BasicInformation {
    LARGE_INTEGER times[4];  // zero: unchanged
    ULONG attributes;
  };
  constexpr int kFileBasicInformation = 4;
  static const auto set_information =
      SystemExport<SetInformationFile>("ntdll.dll", "NtSetInformationFile");
  if (!set_information) return ERROR_CALL_NOT_IMPLEMENTED;
  IoStatusBlock io = {};
  BasicInformation basic = {};
  basic.attributes = attributes;
  return ErrorOfStatus(set_information(file, &io, &basic, sizeof basic, kFileBasicInformation));
}

// Renames an open file to name in the folder open as folder, in place of
// what is there (NtSetInformationFile, file rename information relative to
// the folder's handle): the file renamed is the one that was checked, and
// the folder it goes to the one that is held, whatever the paths lead to
// by then.
Win32Error RenameOpenFile(HANDLE file, HANDLE folder, const std::string& name) {
  struct RenameInformation {
    BOOLEAN replace_if_exists;
    HANDLE root_directory;
    ULONG file_name_length;
    WCHAR file_name[MAX_PATH];
  };
  constexpr int kFileRenameInformation = 10;
  static const auto set_information =
      SystemExport<SetInformationFile>("ntdll.dll", "NtSetInformationFile");
  if (!set_information) return ERROR_CALL_NOT_IMPLEMENTED;
  RenameInformation rename = {};
  const int units = name.empty()
                        ? 0
                        : MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                                              rename.file_name, MAX_PATH);
  if (units <= 0) return ERROR_INVALID_NAME;
  rename.replace_if_exists = TRUE;
  rename.root_directory = folder;
  rename.file_name_length = static_cast<ULONG>(units * sizeof(WCHAR));
  IoStatusBlock io = {};
  const ULONG size =
      static_cast<ULONG>(offsetof(RenameInformation, file_name) + rename.file_name_length);
  return ErrorOfStatus(set_information(file, &io, &rename, size, kFileRenameInformation));
}

// The attributes a replacement takes from the file it replaces.
DWORD WantedAttributes(DWORD target) {
  const DWORD copied = target & kCopiedAttributes;
  return copied ? copied : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

Win32Error Win32FileSystem::ReplaceFile(const std::string& target, const std::string& replacement) {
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
  // lists for it, asked of the held folder. (GetFileAttributesA of its path
  // would answer the same: Windows answers both with a link's own
  // attributes, Wine both with those of what the link leads to, and the
  // folders on the way are held. So the listing keeps the rule, and guards
  // nothing that a test can show.)
  const std::string full = FullOf(target), full_replacement = FullOf(replacement);
  if (full.empty() || full_replacement.empty()) return LastError();
  const std::string dir = DirectoryOf(full);
  FoldersFor folders;
  const Win32Error held = folders.Open(root, full, FoldersOf(HeldFor(full)));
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
  if (known || !ListedNameIn(folders.get().last(), full, &listed).empty()) {
    const DWORD wanted = WantedAttributes(listed);
    if ((info.dwFileAttributes & ~FILE_ATTRIBUTE_NORMAL) != (wanted & ~FILE_ATTRIBUTE_NORMAL)) {
      const Win32Error set = SetOpenFileAttributes(moved.get(), wanted);
      if (set != ERROR_SUCCESS) return set;
    }
  }
  const Win32Error renamed =
      RenameOpenFile(moved.get(), folders.get().last(), full.substr(dir.size()));
  if (renamed != ERROR_SUCCESS) return renamed;
  // In the place of MOVEFILE_WRITE_THROUGH: the renamed file's entry on
  // the disk before the call returns.
  return FlushFileBuffers(moved.get()) ? ERROR_SUCCESS : LastError();
}

Win32Error Win32FileSystem::OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                                         std::unique_ptr<WritableFile>* file) {
  size_t name_at = std::string::npos;
  const std::string full = FullPath(path, &name_at);
  if (full.empty()) return LastError();
  if (name_at == std::string::npos || name_at == 0) return ERROR_PATH_NOT_FOUND;
  // The folder first: with links on the way refused, every folder from
  // below the volume's root down, checked and held; else the folder with
  // links in it followed (they are on the way, not the file). What the
  // file's own path resolves to is checked against it.
  CheckedFolders folders;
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
