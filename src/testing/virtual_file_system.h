// An in-memory file system for tests: files and directories by exact path
// (a directory exists when it was made or holds a file),
// each file with its bytes and attributes, and failures to inject: another
// program holding a file open, a directory that refuses new files, a disk
// that fills up, a flush or a replace that fails, a call that throws (as
// memory running out would). Drives are local unless said otherwise, and
// short (8.3) names are those it is given.
#ifndef QVN_TESTING_VIRTUAL_FILE_SYSTEM_H_
#define QVN_TESTING_VIRTUAL_FILE_SYSTEM_H_

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/locale.h"

namespace qvn {

class VirtualFileSystem : public FileSystem {
 public:
  struct File {
    std::string contents;
    uint32_t attributes = kFileAttributeArchive;
    int writes = 0;              // times the file was written: its modification time
    int links = 1;               // names the file goes by (hard links)
    bool reparse_point = false;  // a symbolic link, junction or mount point
    // Where not 0, the file is this long and holds only zeros, which are
    // not kept: a sparse file, which costs its maker nothing.
    uint64_t sparse_size = 0;
  };

  // What GetDriveType answers for a drive (DRIVE_*).
  enum class DriveType {
    kUnknown = 0,
    kNoRootDir = 1,
    kRemovable = 2,
    kFixed = 3,
    kRemote = 4,
    kCdRom = 5,
    kRamDisk = 6
  };

  // The longest path the ANSI file calls take, as under Wine (Windows
  // takes one character less, MAX_PATH with its NUL); longer ones fail with
  // ERROR_FILENAME_EXCED_RANGE.
  static constexpr size_t kLongestPath = 260;

  VirtualFileSystem();
  ~VirtualFileSystem() override;

  // FileSystem.
  Win32Error ReadWholeFile(const std::string& path, std::string* contents) override;
  // A copy, read (and noted) as ReadWholeFile reads it, that holds the file
  // as a mapped view does on Windows: ReplaceFile and DeleteFile refuse it
  // with kErrorAccessDenied while the view lives. (Wine refuses the
  // replacement as well, and lets the deletion.)
  Win32Error ViewWholeFile(const std::string& path, std::unique_ptr<FileView>* view) override;
  uint32_t GetFileAttributes(const std::string& path) override;
  // Noted as "probe"; a folder or file as GetFileAttributes finds it.
  uint32_t ProbeAttributes(const std::string& path) override;
  // "X:\" or "X:/" on a drive that SetDriveType left fixed, removable, a
  // CD-ROM or a RAM disk.
  bool OnLocalDrive(const std::string& path) override;
  // path with each short name given to AddShortName replaced by its long
  // form (letter case aside); empty where no file or folder is there.
  std::string LongPathOf(const std::string& path) override;
  // A path "X:\..." (or "X:/...") made full by the rules of
  // FileSystem::FullPathOf; the double has no current folder, so any
  // other path gives "".
  std::string FullPathOf(const std::string& path) override;
  Win32Error DeleteFile(const std::string& path) override;
  Win32Error CheckWritable(const std::string& path) override;
  Win32Error CreateTempFile(const std::string& near_path, std::string* temp_path,
                            std::unique_ptr<WritableFile>* file) override;
  Win32Error ReplaceFile(const std::string& target, const std::string& replacement) override;
  Win32Error OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                          std::unique_ptr<WritableFile>* file) override;
  void RefuseLinksBelow(const std::string& root) override { refused_[root] = root; }
  // Held folders change no answer here, where nothing can be swapped
  // meanwhile: the call is only noted.
  std::unique_ptr<FolderHold> HoldFolder(const std::string& folder) override {
    Note("hold", folder);
    return nullptr;
  }
  // Judged by the descriptors that SetFolderSecurity gave the folders on
  // the way (one without is the administrators'), and by the links of
  // MakeFolderLink (followed only where MakeAdministratorsLink made them
  // and the administrators' side alone can change the folder above). The
  // folders stay held while the decision lives: ReplaceWithLink fails on
  // them meanwhile, as a rename does on Windows. A folder that is not there
  // is refused with kErrorPathNotFound. Noted as "decide".
  FolderDecision DecideFolder(const std::string& folder) override;
  std::string LinkRefusal() override;

  // Paths are taken apart by the characters of locale's code page, as
  // Windows takes them by those of the ANSI one: a second byte of a
  // double-byte character that is that of a backslash separates nothing.
  // Without a locale every byte is a character.
  void UseLocale(Locale* locale) { locale_ = locale; }

  // Test set-up and inspection.
  void Create(const std::string& path, const std::string& contents);
  void MakeDirectory(const std::string& path);
  const File* Find(const std::string& path) const;
  bool Exists(const std::string& path) const { return Find(path) != nullptr; }
  std::map<std::string, File>& files() { return files_; }

  // Another program holds path open: for reading and sharing reads (the
  // tool may read it but not write it), or for writing (neither).
  void HoldOpen(const std::string& path, bool for_writing);
  // That other program closes it again.
  void Release(const std::string& path) { held_open_.erase(path); }
  // New files cannot be created in directory dir (given with its trailing
  // backslash, as the directory part of a path).
  void FailCreateIn(const std::string& dir) { create_fails_.insert(dir); }
  // The disk takes only bytes more bytes; later writes fall short.
  void FillDiskAfter(size_t bytes) { disk_left_ = bytes; }
  // Flushes fail, as on a full network share whose writes were delayed.
  void FailFlush(Win32Error error = kErrorDiskFull) { flush_error_ = error; }
  void FailReplace(const std::string& target) { replace_fails_.insert(target); }
  // Reading path fails with error, as where the rights refuse it or the
  // disk fails under it.
  void FailRead(const std::string& path, Win32Error error) { read_fails_[path] = error; }
  // Every later call named what (as calls() names it) on path throws what
  // thrower throws, before it does anything.
  void ThrowOn(const std::string& what, const std::string& path, void (*thrower)()) {
    throwers_[what + " " + path] = thrower;
  }
  // Ends every failure injected above: the disk works as it should again.
  void Heal();
  // A file of size bytes, zeros alone, that takes no room (File::sparse_size).
  void CreateSparse(const std::string& path, uint64_t size) { files_[path].sparse_size = size; }
  // The folder or file long_path (a full path) goes by the short name of
  // short_path as well, which differs from it in its last component alone.
  void AddShortName(const std::string& short_path, const std::string& long_path) {
    short_names_[short_path] = long_path;
  }
  // GetDriveType of drive letter (upper case) answers type from now on.
  void SetDriveType(char letter, DriveType type) { drive_types_[letter] = type; }

  // The folder path (no backslash at its end) is a link to another folder.
  void MakeFolderLink(const std::string& path) { folder_links_.insert(path); }
  // One that the administrators' side owns.
  void MakeAdministratorsLink(const std::string& path) {
    folder_links_.insert(path);
    administrators_links_.insert(path);
  }
  // What a user does to a folder he can change: puts a link of his in its
  // place. False, and nothing changes, while a decision holds it.
  bool ReplaceWithLink(const std::string& path);
  // Whether a decision holds the folder now.
  bool IsHeld(const std::string& path) const {
    const auto it = decided_.find(path);
    return it != decided_.end() && it->second > 0;
  }
  // The folder's descriptor (no backslash at its end).
  void SetFolderSecurity(const std::string& path, const SecurityInfo& security) {
    folder_security_[path] = security;
  }
  // Runs right after each DecideFolder has decided on folder, before the
  // caller acts on it: the seam where a test races the decision.
  std::function<void(const std::string& folder)> after_decision;
  // The folders below which links are refused, each where its refusal
  // begins (the first folder of the user's, or a root refused as such).
  std::set<std::string> refused_roots() const;

  // Every call made, with the identity it was made with: whether the
  // thread acted as the standard user then (read from *acting_as_user, as
  // TestSystem keeps it).
  struct Call {
    std::string what;  // "read", "attributes", "probe", "long", "full", "delete", "check",
                       // "temp", "replace", "append", "hold"
    std::string path;
    bool as_user;
  };
  void WatchIdentity(const bool* acting_as_user) { acting_as_user_ = acting_as_user; }
  const std::vector<Call>& calls() const { return calls_; }

  // Files open for writing by the tool now, and temporary files created.
  int open_files() const { return static_cast<int>(open_.size()); }
  int temp_files_created() const { return temp_counter_; }

 private:
  class OpenFile;
  class View;
  bool Busy(const std::string& path) const;
  static bool TooLong(const std::string& path);
  bool DirectoryExists(const std::string& dir) const;
  std::string DirectoryOf(const std::string& path) const;
  // A temporary file that an earlier rewrite left at path, which a new one
  // may delete: see FileSystem::CreateTempFile.
  bool Reclaimable(const std::string& path) const;
  void Note(const char* what, const std::string& path);
  // What a link below a refused root (or, with volume, below the path's
  // volume) does to an operation on path: kErrorCantAccessFile for a folder
  // link on the way and a file that is a link, kErrorTooManyLinks for one
  // with a second name (file_too), else 0; a refusal's words in
  // refusal_.
  Win32Error RefusedLink(const std::string& path, bool file_too, bool volume = false) const;
  // kErrorCantAccessFile, with why in refusal_.
  Win32Error Refuse(std::string why) const;

  std::map<std::string, File> files_;
  // The words of the link check that refused the last call, if one did.
  mutable std::string refusal_;
  std::set<std::string> directories_;
  std::map<std::string, bool> held_open_;  // path -> held for writing
  std::set<std::string> open_;
  std::map<std::string, int> viewed_;  // files with live views, how many
  std::set<std::string> create_fails_;
  std::set<std::string> replace_fails_;
  std::map<std::string, std::string> refused_;  // scope -> root, as on Win32
  std::set<std::string> folder_links_;
  std::set<std::string> administrators_links_;
  std::map<std::string, SecurityInfo> folder_security_;
  std::map<std::string, int> decided_;          // folders held by live decisions
  std::map<std::string, void (*)()> throwers_;  // "what path" -> thrower
  std::map<std::string, Win32Error> read_fails_;
  std::map<std::string, std::string> short_names_;  // short path -> long path
  std::map<char, DriveType> drive_types_;
  Locale* locale_ = nullptr;
  const bool* acting_as_user_ = nullptr;
  std::vector<Call> calls_;
  size_t disk_left_ = static_cast<size_t>(-1);
  Win32Error flush_error_ = kErrorSuccess;
  int temp_counter_ = 0;
};

}  // namespace qvn

#endif  // QVN_TESTING_VIRTUAL_FILE_SYSTEM_H_
