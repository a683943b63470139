// What the tool takes from the file system: whole-file reads, attributes,
// deletion, and the small steps of a safe rewrite (a temporary file beside
// the target, written and flushed, then put in the target's place in one
// step). Paths are ANSI texts as Windows takes them.
#ifndef QVN_PLATFORM_FILE_SYSTEM_H_
#define QVN_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/error_codes.h"
#include "platform/file_view.h"
#include "platform/folder_trust.h"

namespace qvn {

constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;  // INVALID_FILE_ATTRIBUTES
constexpr uint32_t kFileAttributeReadOnly = 0x01;
constexpr uint32_t kFileAttributeHidden = 0x02;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeArchive = 0x20;

// How many names a temporary file beside one target may take.
constexpr int kTempFileNames = 10;

// The longest file that ReadWholeFile reads. The tool is a 32-bit program,
// with 2 GiB of address space, where a file's bytes may be held twice at
// once (a run that keeps a change log compares the old bytes with the new),
// and where a string holds no more than this anyway (half its allocator's
// PTRDIFF_MAX). A longer file, such as a sparse one that a user made in his
// own folders, is refused before any memory is taken for it.
constexpr uint64_t kLongestReadableFile = (uint64_t{1} << 30) - 1;

// A file open for writing and shared with nobody; closed when it goes away.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes size bytes at the end: kErrorSuccess once all of them are
  // written, else the error (kErrorDiskFull when the disk took fewer bytes
  // without one).
  virtual Win32Error Write(const char* data, size_t size) = 0;
  // Commits what was written to the disk.
  virtual Win32Error Flush() = 0;
};

// A folder held for a run of operations on its files (FileSystem::HoldFolder),
// until it goes away.
class FolderHold {
 public:
  virtual ~FolderHold() = default;
};

// What a folder is to the run, decided on the folders that are then held
// for the operations in it (FileSystem::DecideFolder).
struct FolderDecision {
  // Whose it is: the user's when it or a folder above it is (or where
  // that cannot be told), add-only when users may only add entries to it.
  FolderKind kind = FolderKind::kUser;
  // Its own descriptor, from which the rights acted with there are told.
  SecurityInfo security;
  // Why the folders could not be held (a link of the user's on the way, a
  // folder that is not there, a path with no full form); 0 when they are.
  Win32Error refused = kErrorSuccess;
  // The folders from the volume's root down to this one, held open, shared
  // with nobody who would rename or delete them, until this goes away.
  // Null where the folders were not held.
  std::unique_ptr<FolderHold> hold;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads the whole file while other programs may read but not write it.
  // Returns 0 or the Win32 error code; a missing file is never created. A
  // file longer than kLongestReadableFile, or one that memory cannot hold,
  // gives kErrorNotEnoughMemory.
  virtual Win32Error ReadWholeFile(const std::string& path, std::string* contents) = 0;

  // The whole file's bytes as ReadWholeFile reads them, with its errors,
  // held in *view until it goes away. Where the file lies on a disk of this
  // machine, the system may map its pages rather than copy them: the file
  // is then held open only for as long as this call, the bytes are the
  // file's own pages from then on (a program that writes the file meanwhile
  // changes them), and Windows refuses to delete the file or replace it
  // until *view is gone. For a file read once and then rewritten, which a
  // copy would hold twice in memory, in the system's cache and the heap.
  virtual Win32Error ViewWholeFile(const std::string& path, std::unique_ptr<FileView>* view) = 0;

  // The attribute bits of path, or kInvalidFileAttributes when it is missing.
  virtual uint32_t GetFileAttributes(const std::string& path) = 0;

  // The attribute bits of path as GetFileAttributes gives them, for a look
  // at a path that someone else chose (a folder on the PATH): asked through
  // an open for the attributes alone that lets no server the path leads to
  // act as the tool (SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION), and
  // only of a file or folder on a disk. A pipe or any other device gives
  // kInvalidFileAttributes, as a missing path does.
  virtual uint32_t ProbeAttributes(const std::string& path) = 0;

  // Whether path lies on a drive of this machine: "X:\..." (or "X:/...")
  // on a drive that the system calls fixed, removable, CD-ROM or RAM disk.
  // Not a UNC path, a device or "\\?\" path, a drive that maps a share
  // (DRIVE_REMOTE), nor a drive that is not there or of a kind unknown.
  virtual bool OnLocalDrive(const std::string& path) = 0;

  // The long form of the existing path (GetLongPathName): each 8.3 name on
  // the way, such as "PROGRA~1", replaced by the name it stands for. Empty
  // when path is not there or its long form cannot be had.
  virtual std::string LongPathOf(const std::string& path) = 0;

  // path made full as GetFullPathName makes it, from the text alone (the
  // disk is not asked, no link is followed): "/" taken as "\", separators
  // that follow each other as one, "." and ".." taken out (never above the
  // volume's root), the dots and spaces at the end of the last name
  // dropped; a relative path is taken from the current folder. The path
  // that a file call given path reaches. Empty when it cannot be had.
  virtual std::string FullPathOf(const std::string& path) = 0;

  // Deletes a file: kErrorSuccess, or the error (kErrorFileNotFound when it
  // was not there).
  virtual Win32Error DeleteFile(const std::string& path) = 0;

  // Opens the existing file path for writing, shared with nobody, and
  // closes it again without changing it: 0 when Windows would let the tool
  // write it now, else the error (another program holds it open, no right).
  virtual Win32Error CheckWritable(const std::string& path) = 0;

  // Creates a new, empty file in the directory of near_path, open for
  // writing and shared with nobody. Returns 0 and sets *temp_path and
  // *file, or the error.
  //
  // It is named after near_path: "~", a letter from "a" on (at most
  // kTempFileNames of them), and near_path's name without the characters
  // that hold its first two bytes (a double-byte character goes whole), so
  // no longer than near_path's own name and within MAX_PATH wherever
  // near_path is; never near_path's own name (compared without regard to
  // the case of ASCII letters). A name of one character has none. Since
  // the next rewrite of the same file takes the same names, it reclaims
  // any that a killed run left: each of them that is there is deleted
  // where it is a regular file with a single name, listed under exactly
  // that name, not read-only, no link, and open nowhere (a live temporary
  // file of another run is held open, and is left alone, and the next
  // name is taken). Below a refused root, through the checked folder.
  virtual Win32Error CreateTempFile(const std::string& near_path, std::string* temp_path,
                                    std::unique_ptr<WritableFile>* file) = 0;

  // Puts the closed file replacement in the place of target in one step,
  // with target's attributes; target may be missing. On failure both files
  // stay as they were. Returns 0 or the error.
  virtual Win32Error ReplaceFile(const std::string& target, const std::string& replacement) = 0;

  // Opens a file to write at its end, creating it when missing but never a
  // folder for it, and only when it is a regular file with a single link
  // that is not read-only: never a folder, a device, a reparse point
  // (symbolic link, junction, mount point) or a link met at the last
  // component of path. With links_on_the_way_refused, every folder below
  // the root of path's volume must be no reparse point either: the path
  // comes from the environment, and the tool may run elevated on a path
  // that an unelevated user chose. Returns 0 and sets *file, or the error.
  virtual Win32Error OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                                  std::unique_ptr<WritableFile>* file) = 0;

  // From now on, for the rest of the run, every operation on a path below
  // root (a folder that an unelevated user can change) refuses what a link
  // would redirect, with kErrorCantAccessFile: any folder below root on the
  // way that is a reparse point, and a file that is one, that has a second
  // name (a hard link), or whose final path is not the checked folder's
  // plus the name the folder lists. Each operation works on the handles it
  // checked: a deletion deletes the file it opened, a temporary file goes
  // into the folder it opened. Above root links stay followed: a moved
  // Program Files tree is a real set-up.
  virtual void RefuseLinksBelow(const std::string& root) = 0;

  // Holds folder (a full path, no backslash at its end) for a run of
  // operations on the files directly in it, until the result goes away.
  // Below a refused root, the folders from below the root down to folder
  // are opened and checked once, as each operation would open and check
  // them, and stay held: none of them can be renamed, deleted or swapped
  // for a link meanwhile, and each operation on a file directly in folder
  // works in them rather than open them again. The file itself is still
  // opened and checked by each operation. Null where nothing needs holding
  // (folder is below no refused root) or where the folders cannot be had:
  // each operation then opens its own, and fails as it would have.
  virtual std::unique_ptr<FolderHold> HoldFolder(const std::string& folder) = 0;

  // Decides whose folder is (a folder path), on the handles that the
  // operations in it then go through: the folders from its volume's root
  // down are opened one by one without following a link, each judged by
  // its own descriptor, and held while the decision lives, so that nothing
  // can be swapped between the decision and the work (the folders above it
  // may stay held longer, for a later decision below them to go on from). A link on the way
  // is followed only where a folder that only the administrators' side
  // can change holds it and that side owns it (a moved Program Files
  // tree); any other link is refused. Where the folder is not the
  // administrators', links are refused, from then on for the rest of the
  // run, for every path in it, from below the last folder above it that
  // is not the user's (as RefuseLinksBelow does), and its operations work
  // in the folders held here.
  virtual FolderDecision DecideFolder(const std::string& folder) = 0;

  // Which link check refused the last call that answered
  // kErrorCantAccessFile, and on what, for the failure's line ("C:\D5\Help
  // is a link: the folder is a reparse point"); empty where no link check
  // refused it (the system's own answer, or no refusal).
  virtual std::string LinkRefusal() = 0;
};

// ViewWholeFile for a model that maps nothing: a copy, read by files'
// own ReadWholeFile.
inline Win32Error CopyWholeFile(FileSystem& files, const std::string& path,
                                std::unique_ptr<FileView>* view) {
  std::string contents;
  const Win32Error read = files.ReadWholeFile(path, &contents);
  if (read == kErrorSuccess) *view = std::make_unique<CopiedFileView>(std::move(contents));
  return read;
}

}  // namespace qvn

#endif  // QVN_PLATFORM_FILE_SYSTEM_H_
