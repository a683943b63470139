#include "platform/win32/checked_folders.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/folder_security.h"
#include "platform/win32/last_error.h"
#include "platform/win32/open_file.h"
#include "platform/win32/paths.h"

namespace qvn {
namespace {

// Whether the open file or folder whose final path is final_entry is the
// entry full of the folder held as folder (final path final_dir), found
// where the folder lists it: its final path is the folder's plus the listed
// name, where the system can say. Wine opens what a Unix symbolic link
// points to, whatever the flags say, and shows no reparse point on the
// handle: there only this tells. The name as given is tried first, as it
// mostly is the listed one, which the folder is asked for only where it
// is not (a short name, say): a final path that names the folder's entry
// of that name is that entry either way.
bool IsListedEntry(const SystemExports& exports, const std::string& final_entry, HANDLE folder,
                   const std::string& final_dir, const std::string& full) {
  if (final_dir.empty() || final_entry.empty()) return true;
  // Ending in a separator, found by characters: a folder's name can end in
  // a double-byte character whose second byte is that of a backslash.
  const std::string in_dir =
      final_dir + (DirectoryOf(final_dir).size() == final_dir.size() ? "" : "\\");
  if (lstrcmpiA((in_dir + full.substr(DirectoryOf(full).size())).c_str(), final_entry.c_str()) == 0)
    return true;
  return lstrcmpiA((in_dir + ListedNameIn(exports, folder, full)).c_str(), final_entry.c_str()) ==
         0;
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

// The descriptor of what handle is open on (READ_CONTROL) as the folder
// rules take it.
Win32Error ReadFolderSecurity(HANDLE handle, SecurityInfo* security) {
  std::vector<char> descriptor;
  const Win32Error read = ReadHandleSecurity(handle, &descriptor);
  return read != ERROR_SUCCESS ? read : SecurityInfoOf(descriptor.data(), security);
}

}  // namespace

Win32Error CheckedFolders::Open(const std::string& root, const std::string& full) {
  Clear();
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

Win32Error CheckedFolders::OpenFollowed(const std::string& folder) {
  Clear();
  return Add(folder, false);
}

Win32Error CheckedFolders::Decide(const std::string& dir, DecidedFolders* run_held,
                                  FolderKind* kind, SecurityInfo* security, size_t* root_size,
                                  size_t* scope_size) {
  Clear();
  *kind = FolderKind::kUser;
  *root_size = *scope_size = 0;
  const std::string volume = VolumeRootOf(dir);
  if (volume.empty() || DirectoryOf(dir).size() != dir.size()) return ERROR_PATH_NOT_FOUND;
  // Opens and judges the folder path (the volume's root where root), and
  // holds it: *here is what it is. A folder above dir that the run holds
  // from an earlier decision goes on from there, as it was judged then;
  // dir itself never does, and one above it opened here is handed to the
  // run's.
  const auto reach = [&](const std::string& path, bool root, bool users,
                         FolderKind* here) -> Win32Error {
    const bool above = run_held && path != dir && path + '\\' != dir;
    if (above) {
      for (const DecidedFolders::Known& known : run_held->known_) {
        if (known.path != path) continue;
        held_.push_back({known.folder.get(), nullptr});
        *here = known.kind;
        return ERROR_SUCCESS;
      }
    }
    std::string link_owner;
    Win32Error opened = Add(path, !root, security, root || users ? nullptr : &link_owner);
    if (opened != ERROR_SUCCESS) return opened;
    if (!link_owner.empty()) {
      // A link that only the administrators' side could have made or
      // changed is theirs to lead anywhere: it is followed, and what it
      // leads to is judged on. (Its owner is asked only while no folder
      // so far is the user's: in one of his, Add refuses any link.)
      if (!IsAdministratorsSide(link_owner))
        return checks_.Refuse(path + " is a link owned by " + link_owner +
                              ", who is not on the administrators' side");
      opened = Add(path, false, security);
      if (opened != ERROR_SUCCESS) return opened;
    }
    *here = ClassifyFolder(*security);
    if (above) {
      run_held->known_.push_back({path, std::move(held_.back().own), *here});
    }
    return ERROR_SUCCESS;
  };
  // The volume's root is no link, whatever its folder is.
  FolderKind here = FolderKind::kUser;
  Win32Error opened = reach(volume + "\\", true, false, &here);
  if (opened != ERROR_SUCCESS) return opened;
  bool users = here == FolderKind::kUser;
  size_t first_user = users ? volume.size() : 0;
  size_t parent = volume.size();
  for (size_t i = volume.size() + 1; i < dir.size(); ++i) {
    if (dir[i] != '\\') {
      if (IsDBCSLeadByte(static_cast<BYTE>(dir[i]))) ++i;
      continue;
    }
    opened = reach(dir.substr(0, i), false, users, &here);
    if (opened != ERROR_SUCCESS) return opened;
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

const std::string& CheckedFolders::FinalOf(const Held& held) const {
  const DecidedFolders::Folder& folder = *held.folder;
  if (!folder.final_known) {
    folder.final_path = FinalPath(checks_.exports(), folder.handle.get());
    folder.final_known = true;
  }
  return folder.final_path;
}

Win32Error CheckedFolders::Add(const std::string& path, bool refuse_link, SecurityInfo* security,
                               std::string* link_owner) {
  const SystemExports& exports = checks_.exports();
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (refuse_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const DWORD access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE |
                       (security || link_owner ? READ_CONTROL : 0);
  ScopedHandle folder(CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, flags, nullptr));
  if (!folder.valid()) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : static_cast<Win32Error>(error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  const Win32Error queried = QueryOpenFile(exports, folder.get(), false, &info);
  if (queried != ERROR_SUCCESS) return queried;
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
      !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return ERROR_PATH_NOT_FOUND;
  auto added = std::make_unique<DecidedFolders::Folder>();
  if (refuse_link) {
    bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const char* how = "the folder is a reparse point";
    if (!link) {
      // The folder's final path, asked for this check, is the one that
      // the checks in it take.
      added->final_path = FinalPath(exports, folder.get());
      added->final_known = true;
      if (!IsExactEntry(added->final_path, last_final(), path)) {
        DWORD listed = 0;
        ListedNameIn(exports, last(), path, &listed);
        link = (listed & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (!link) {
          link = !IsListedEntry(exports, added->final_path, last(), last_final(), path);
          how = "the folder's final path is not the entry's";
        }
      }
    }
    if (link) {
      if (!link_owner) return checks_.Refuse(path + " is a link: " + how);
      SecurityInfo own;
      const Win32Error read = ReadFolderSecurity(folder.get(), &own);
      if (read != ERROR_SUCCESS)
        return checks_.Refuse(path + " is a link whose owner cannot be read");
      // Its owner decides; no owner is no one's on the administrators'
      // side.
      *link_owner = own.owner.empty() ? std::string("?") : own.owner;
      return ERROR_SUCCESS;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_PATH_NOT_FOUND;
  }
  if (security) {
    const Win32Error read = ReadFolderSecurity(folder.get(), security);
    if (read != ERROR_SUCCESS) return read;
  }
  added->handle = std::move(folder);
  const DecidedFolders::Folder* held = added.get();
  held_.push_back({held, std::move(added)});
  return ERROR_SUCCESS;
}

Win32Error CheckOpenedFile(HANDLE file, const CheckedFolders& folders, const std::string& full,
                           BY_HANDLE_FILE_INFORMATION* info) {
  const LinkChecks& checks = folders.checks();
  if (GetFileType(file) != FILE_TYPE_DISK) return checks.Refuse(full + " is not a file on a disk");
  const Win32Error queried = QueryOpenFile(checks.exports(), file, true, info);
  if (queried != ERROR_SUCCESS) return queried;
  if (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return checks.Refuse(full + " is a link: the file is a reparse point");
  if (!IsListedEntry(checks.exports(), FinalPath(checks.exports(), file), folders.last(),
                     folders.last_final(), full))
    return checks.Refuse(full + " is a link: the file's final path is not the entry's");
  if (info->nNumberOfLinks != 1 && !(info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return ERROR_TOO_MANY_LINKS;
  folders.NoteChecked(full, info->dwFileAttributes);
  return ERROR_SUCCESS;
}

Win32Error FoldersFor::Open(const std::string& root, const std::string& full,
                            const CheckedFolders* held) {
  folders_ = held;
  if (held) return ERROR_SUCCESS;
  folders_ = &own_;
  return own_.Open(root, full);
}

Win32Error CheckedOpen::Open(const std::string& root, const std::string& path,
                             const CheckedFolders* held, DWORD access, DWORD share) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  std::string target = path;
  if (!root.empty()) {
    target = FullOf(path);
    if (target.empty()) return LastError();
    const Win32Error opened = folders_.Open(root, target, held);
    if (opened != ERROR_SUCCESS) return opened;
    flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  }
  file_.reset(CreateFileA(target.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!file_.valid()) return LastError();
  if (root.empty()) return ERROR_SUCCESS;
  BY_HANDLE_FILE_INFORMATION info;
  return CheckOpenedFile(file_.get(), folders_.get(), target, &info);
}

}  // namespace qvn
