// The folder chain and its link checks. A user may change some of the
// folders an elevated run works in (his profile, a folder below C:\ that
// grants Authenticated Users its changes), and there he can put a
// junction, a symbolic link or a mount point in place of a folder, a link
// or a second hard link in place of a file, or swap one in between the
// check and the work: whatever the run then wrote or deleted there, it
// would do with its own rights to a file of his choosing anywhere.
// Below a refused root every folder on the way is therefore opened without
// following a link and refused when it is one, and kept open, shared with
// nobody who would delete or rename it, while the run works in the last
// one; the file is opened in it as it is and checked to be that folder's
// entry and nothing else. Each check that refuses answers
// ERROR_CANT_ACCESS_FILE and says which it was (LinkChecks::Refuse). See
// docs/trust.md for what the run trusts and why.
#ifndef QVN_PLATFORM_WIN32_CHECKED_FOLDERS_H_
#define QVN_PLATFORM_WIN32_CHECKED_FOLDERS_H_

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/error_codes.h"
#include "platform/folder_trust.h"
#include "platform/win32/handle.h"
#include "platform/win32/nt_calls.h"
#include "platform/win32/windows.h"

namespace qvn {

// What the checks work with: the calls looked up at run time, and where
// the words of the check that refused go.
class LinkChecks {
 public:
  LinkChecks(const SystemExports& exports, std::string* refusal)
      : exports_(exports), refusal_(refusal) {}

  const SystemExports& exports() const { return exports_; }
  // Refuses: ERROR_CANT_ACCESS_FILE, with why in the words of the check
  // ("C:\D5\Help\Sub is a link: the folder is a reparse point").
  Win32Error Refuse(std::string why) const {
    *refusal_ = std::move(why);
    return ERROR_CANT_ACCESS_FILE;
  }

 private:
  const SystemExports& exports_;
  std::string* refusal_;
};

class CheckedFolders;

// The folders above each folder that the run decided (CheckedFolders::Decide),
// held open as they were opened and checked for that decision, shared with
// nobody who would delete or rename them, each by its path with whose the
// descriptor read from its handle then made it: a later decision below
// one of them goes on from the same handle, rather than open, check and
// read it again (C:\ and C:\Q for C:\Q\Lib, then C:\Q\Help). A folder
// decided is never taken from here but opened and read afresh: the rights
// acted with in it are told from its own descriptor. What a folder above it
// is (the administrators', add-only, the user's) is told from a descriptor
// that only a side that could change it then can change: the
// administrators' for the first two, and a folder of the user's counts as
// his with everything below it whatever he makes its descriptor say. The
// folders stay held while this lives (the file system's: until the run's
// end).
class DecidedFolders {
 private:
  friend class CheckedFolders;
  // One folder held: its handle, and its final path once asked, for all
  // the checks made in it.
  struct Folder {
    ScopedHandle handle;
    mutable std::string final_path;
    mutable bool final_known = false;
  };
  struct Known {
    std::string path;  // as the decision gave it; the volume's root with its backslash
    std::unique_ptr<const Folder> folder;
    FolderKind kind;  // as its descriptor judged it then
  };
  std::vector<Known> known_;
};

// The folders of a path from below a root down to the folder that holds
// the file, each opened without following a link and refused when it is
// one. They stay open, shared with nobody who would delete or rename
// them, while the tool works in the last one: none of them can be swapped
// for a link meanwhile.
class CheckedFolders {
 public:
  explicit CheckedFolders(const LinkChecks& checks) : checks_(checks) {}

  // root: a folder without a backslash at its end; full: the full path of
  // a file below it.
  Win32Error Open(const std::string& root, const std::string& full);
  // The folder alone, links on the way followed: where nothing is refused,
  // the folder that an operation lists or works in.
  Win32Error OpenFollowed(const std::string& folder);
  // Opens dir (a full path with its backslash) from its volume's root
  // down and decides whose it is, as FileSystem::DecideFolder says. The
  // folders stay held, from the volume's root down, where the walk came
  // through: then *root_size is the size of the folder below which links
  // are refused (none for the administrators'), and *scope_size that of the
  // first folder of the user's (or of dir, when it is add-only). The
  // folders above dir that run_held holds already are taken from there, and
  // those above it opened here are handed to it; it must outlive this.
  Win32Error Decide(const std::string& dir, DecidedFolders* run_held, FolderKind* kind,
                    SecurityInfo* security, size_t* root_size, size_t* scope_size);

  // The folder that holds the file.
  HANDLE last() const { return held_.back().folder->handle.get(); }
  // Its final path, asked of the system once for all the checks made in it.
  const std::string& last_final() const { return FinalOf(held_.back()); }
  const LinkChecks& checks() const { return checks_; }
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
  // A folder held: its own, or the run's.
  struct Held {
    const DecidedFolders::Folder* folder;
    std::unique_ptr<const DecidedFolders::Folder> own;
  };
  const std::string& FinalOf(const Held& held) const;
  void Clear() { held_.clear(); }

  // Opens the folder path and holds it. With refuse_link, a link there
  // is refused with ERROR_CANT_ACCESS_FILE; with a link_owner as well, it
  // is not refused but left open as the link itself, its owner's SID in
  // *link_owner, for the caller to judge (an empty *link_owner: no link).
  // With security, the descriptor of what was held goes there.
  Win32Error Add(const std::string& path, bool refuse_link, SecurityInfo* security = nullptr,
                 std::string* link_owner = nullptr);

  const LinkChecks& checks_;
  // The folders from the first down to the last.
  std::vector<Held> held_;
  mutable std::string checked_full_;
  mutable DWORD checked_attributes_ = 0;
};

// A file opened in the last of folders is that folder's entry full, and
// nothing else: a regular file, no reparse point, a single name, found
// where its folder lists it.
Win32Error CheckOpenedFile(HANDLE file, const CheckedFolders& folders, const std::string& full,
                           BY_HANDLE_FILE_INFORMATION* info);

// Where an operation on a file below a refused root works: in the folders
// held for it (Win32FileSystem::HoldFolder), else in its own, opened and
// checked for it.
class FoldersFor {
 public:
  explicit FoldersFor(const LinkChecks& checks) : own_(checks) {}
  // held: the folders held that hold full directly, or null.
  Win32Error Open(const std::string& root, const std::string& full, const CheckedFolders* held);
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
  explicit CheckedOpen(const LinkChecks& checks) : folders_(checks) {}
  Win32Error Open(const std::string& root, const std::string& path, const CheckedFolders* held,
                  DWORD access, DWORD share);
  HANDLE get() const { return file_.get(); }

 private:
  FoldersFor folders_;
  ScopedHandle file_;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_CHECKED_FOLDERS_H_
