// What the Win32 layer asks of and does to a file or folder through the
// handle it holds it by, so that what it checked is what it acts on,
// whatever the path leads to by then: mostly ntdll's NT calls (see
// nt_calls.h), where kernel32 of Windows 2000 has no call for it or its
// call costs more.
#ifndef QVN_PLATFORM_WIN32_OPEN_FILE_H_
#define QVN_PLATFORM_WIN32_OPEN_FILE_H_

#include <memory>
#include <string>

#include "platform/error_codes.h"
#include "platform/file_view.h"
#include "platform/win32/nt_calls.h"
#include "platform/win32/windows.h"

namespace qvn {

// The path of an open file or folder as the system resolved it, every link
// followed; empty where the system cannot say. Windows before Vista lacks
// GetFinalPathNameByHandleW; there the reparse point attribute alone tells
// a link. The wide form, turned into the ANSI code page here as the ANSI
// form would: under Wine that one asks the wide one twice, for the size
// and then for the path, each a round trip to the wineserver.
std::string FinalPath(const SystemExports& exports, HANDLE handle);

// The name under which the folder lists the last component of full: a
// link's own name, and the long form of a short one; *attributes as the
// folder lists them, where Wine shows a folder link as a reparse point.
std::string ListedName(const std::string& full, DWORD* attributes = nullptr);

// ListedName, asked of the folder held open that holds the entry, by
// NtQueryDirectoryFile with the name as its pattern: FindFirstFileA opens
// the folder again by its path for the same question, a round trip to the
// wineserver under Wine for each of the open, the handle's file descriptor
// and the close. ListedName where the name would be a pattern or the folder
// will not answer so, and where it answers with another name than the one
// asked for: Windows before 8 keeps the first pattern that a handle was
// asked with, so a folder held for several operations answers there with
// an earlier entry, and a short name is answered with the long one, which
// the listing by path gives as well.
std::string ListedNameIn(const SystemExports& exports, HANDLE folder, const std::string& full,
                         DWORD* attributes = nullptr);

// The attributes of an open file or folder and, with links, its number of
// names; the rest of *info stays zero. Asked of NtQueryInformationFile for
// just these: GetFileInformationByHandle also asks the volume for its
// serial number, which under Wine costs a round trip to the mount manager,
// eight wineserver requests a call. Where the ntdll call fails,
// GetFileInformationByHandle says why.
Win32Error QueryOpenFile(const SystemExports& exports, HANDLE file, bool links,
                         BY_HANDLE_FILE_INFORMATION* info);

// Sets the attributes of an open file through its handle, its times left
// as they are (NtSetInformationFile, file basic information).
Win32Error SetOpenFileAttributes(const SystemExports& exports, HANDLE file, DWORD attributes);

// Renames an open file to name in the folder open as folder, in place of
// what is there (NtSetInformationFile, file rename information relative to
// the folder's handle): the file renamed is the one that was checked, and
// the folder it goes to the one that is held.
Win32Error RenameOpenFile(const SystemExports& exports, HANDLE file, HANDLE folder,
                          const std::string& name);

// Marks an open file for deletion, so that what goes is the file that was
// checked, not whatever the name leads to by then (NtSetInformationFile:
// the kernel32 call for it came with Vista).
Win32Error DeleteOpenFile(const SystemExports& exports, HANDLE file);

// The whole of an open file. A file larger than memory can hold is refused
// with ERROR_NOT_ENOUGH_MEMORY rather than read cut short, which a rewrite
// would then make permanent.
Win32Error ReadAll(HANDLE file, std::string* contents);

// The whole of an open file, as ReadAll reads it, in *view: its pages
// mapped (no copy) where it is 1 MiB or more and lies on a fixed disk of
// this machine, else, and where the system will not map it, a copy. A
// mapped page that cannot be read, on a share that went away or a medium
// taken out, ends the process with an exception where a read returns an
// error: such files are copied. The view holds the file's pages without a
// handle to it.
Win32Error ViewAll(const SystemExports& exports, HANDLE file, std::unique_ptr<FileView>* view);

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_OPEN_FILE_H_
