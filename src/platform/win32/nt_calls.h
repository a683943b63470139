// The calls that the Win32 layer looks up at run time, and the structures
// they take. The exe may import only what Windows 2000 exports
// (tests/check-imports.sh), and no import library for it grants ntdll's NT
// calls: those, and the kernel32 calls that came later, are looked up once,
// when the platform is made (SystemExports, which Win32Platform owns and
// hands to what needs it), and the code goes on without one that is
// missing. Each structure is declared here as ntdll lays it out for a
// 32-bit process (the tool is one); the static_asserts hold the fields to
// the offsets of Microsoft's headers, and fail the build where a compiler
// would lay them out otherwise.
#ifndef QVN_PLATFORM_WIN32_NT_CALLS_H_
#define QVN_PLATFORM_WIN32_NT_CALLS_H_

#include <cstddef>

#include "platform/error_codes.h"
#include "platform/win32/windows.h"

namespace qvn {

static_assert(sizeof(void*) == 4, "the layouts below are those of a 32-bit process");

// IO_STATUS_BLOCK: what an NT file call reports besides its status.
struct IoStatusBlock {
  void* status;
  ULONG_PTR information;
};
static_assert(sizeof(IoStatusBlock) == 8, "IO_STATUS_BLOCK");

// UNICODE_STRING: a counted UTF-16 string, its sizes in bytes.
struct UnicodeString {
  USHORT length, maximum_length;
  const wchar_t* buffer;
};
static_assert(offsetof(UnicodeString, buffer) == 4 && sizeof(UnicodeString) == 8, "UNICODE_STRING");

// The file information classes the tool asks for or sets, by their values.
constexpr int kFileDirectoryInformation = 1;
constexpr int kFileBasicInformation = 4;
constexpr int kFileStandardInformation = 5;
constexpr int kFileRenameInformation = 10;
constexpr int kFileDispositionInformation = 13;

// FILE_BASIC_INFORMATION: the times (zero where a set leaves one as it is)
// and the attributes.
struct FileBasicInformation {
  LARGE_INTEGER creation_time, last_access_time, last_write_time, change_time;
  ULONG attributes;
};
static_assert(offsetof(FileBasicInformation, attributes) == 32 &&
                  sizeof(FileBasicInformation) == 40,
              "FILE_BASIC_INFORMATION");

// FILE_STANDARD_INFORMATION: the sizes and the number of names.
struct FileStandardInformation {
  LARGE_INTEGER allocation_size, end_of_file;
  ULONG links;
  BOOLEAN delete_pending, directory;
};
static_assert(offsetof(FileStandardInformation, links) == 16 &&
                  offsetof(FileStandardInformation, directory) == 21 &&
                  sizeof(FileStandardInformation) == 24,
              "FILE_STANDARD_INFORMATION");

// FILE_DIRECTORY_INFORMATION: one entry of a folder's listing, its name's
// UTF-16 units after it.
struct FileDirectoryInformation {
  ULONG next_entry_offset, file_index;
  LARGE_INTEGER creation_time, last_access_time, last_write_time, change_time;
  LARGE_INTEGER end_of_file, allocation_size;
  ULONG attributes;
  ULONG name_size;  // bytes
  WCHAR name[1];
};
static_assert(offsetof(FileDirectoryInformation, attributes) == 56 &&
                  offsetof(FileDirectoryInformation, name_size) == 60 &&
                  offsetof(FileDirectoryInformation, name) == 64,
              "FILE_DIRECTORY_INFORMATION");

// FILE_RENAME_INFORMATION with room for a name of MAX_PATH units: the new
// name, relative to the folder open as root_directory.
struct FileRenameInformation {
  BOOLEAN replace_if_exists;
  HANDLE root_directory;
  ULONG name_size;  // bytes
  WCHAR name[MAX_PATH];
};
static_assert(offsetof(FileRenameInformation, root_directory) == 4 &&
                  offsetof(FileRenameInformation, name_size) == 8 &&
                  offsetof(FileRenameInformation, name) == 12,
              "FILE_RENAME_INFORMATION");

// FILE_DISPOSITION_INFORMATION: whether the file goes when its last handle
// is closed.
struct FileDispositionInformation {
  BOOLEAN delete_file;
};
static_assert(sizeof(FileDispositionInformation) == 1, "FILE_DISPOSITION_INFORMATION");

// The key and object information classes the registry asks for.
constexpr int kKeyNameInformation = 3;
constexpr int kObjectNameInformation = 1;

// KEY_NAME_INFORMATION: the key's full name's size, then its UTF-16 units.
struct KeyNameInformation {
  ULONG name_size;  // bytes
  WCHAR name[1];
};
static_assert(offsetof(KeyNameInformation, name) == 4, "KEY_NAME_INFORMATION");

// OBJECT_NAME_INFORMATION: a counted string whose units follow it in the
// same buffer.
struct ObjectNameInformation {
  UnicodeString name;
};
static_assert(sizeof(ObjectNameInformation) == 8, "OBJECT_NAME_INFORMATION");

// The system information class the process list asks for.
constexpr int kSystemProcessInformation = 5;

// FILE_FS_DEVICE_INFORMATION (volume information class 4): what kind of
// device the volume of an open file is on.
constexpr int kFileFsDeviceInformation = 4;
struct FileFsDeviceInformation {
  ULONG device_type;      // FILE_DEVICE_*
  ULONG characteristics;  // FILE_REMOVABLE_MEDIA, FILE_REMOTE_DEVICE, ...
};
static_assert(sizeof(FileFsDeviceInformation) == 8, "FILE_FS_DEVICE_INFORMATION");
constexpr ULONG kFileDeviceDisk = 0x07;            // a disk's volume, as Windows answers
constexpr ULONG kFileDeviceDiskFileSystem = 0x08;  // as Wine answers for its drives
constexpr ULONG kFileRemovableMedia = 0x01;
constexpr ULONG kFileRemoteDevice = 0x10;

// SYSTEM_PROCESS_INFORMATION, as far as the process list reads it (the
// same from Windows NT on): one process, its threads' entries after it.
struct SystemProcessInformation {
  ULONG next_entry_offset;  // bytes to the next one; 0 for the last
  ULONG threads;
  LARGE_INTEGER times[6];
  UnicodeString image_name;
  LONG base_priority;
  HANDLE process_id;
};
static_assert(offsetof(SystemProcessInformation, times) == 8 &&
                  offsetof(SystemProcessInformation, image_name) == 56 &&
                  offsetof(SystemProcessInformation, process_id) == 68,
              "SYSTEM_PROCESS_INFORMATION");

// The NT statuses the tool tells apart.
constexpr LONG kStatusBufferOverflow = static_cast<LONG>(0x80000005);
constexpr LONG kStatusInvalidInfoClass = static_cast<LONG>(0xC0000003);
constexpr LONG kStatusInvalidParameter = static_cast<LONG>(0xC000000D);
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr LONG kStatusBufferTooSmall = static_cast<LONG>(0xC0000023);

// ntdll, since Windows NT.
using NtQueryInformationFileCall = LONG(WINAPI*)(HANDLE file, IoStatusBlock* io, void* information,
                                                 ULONG length, int information_class);
using NtQueryVolumeInformationFileCall = LONG(WINAPI*)(HANDLE file, IoStatusBlock* io,
                                                       void* information, ULONG length,
                                                       int information_class);
using NtSetInformationFileCall = LONG(WINAPI*)(HANDLE file, IoStatusBlock* io, void* information,
                                               ULONG length, int information_class);
using NtQueryDirectoryFileCall = LONG(WINAPI*)(HANDLE folder, HANDLE event, void* apc_routine,
                                               void* apc_context, IoStatusBlock* io,
                                               void* information, ULONG length,
                                               int information_class, BOOLEAN single_entry,
                                               UnicodeString* file_name, BOOLEAN restart_scan);
using NtQueryKeyCall = LONG(WINAPI*)(HANDLE key, int information_class, void* information,
                                     ULONG length, ULONG* result_length);
using NtQueryObjectCall = LONG(WINAPI*)(HANDLE object, int information_class, void* information,
                                        ULONG length, ULONG* result_length);
using RtlEqualUnicodeStringCall = BOOLEAN(WINAPI*)(const UnicodeString* a, const UnicodeString* b,
                                                   BOOLEAN case_insensitive);
using RtlNtStatusToDosErrorCall = ULONG(WINAPI*)(LONG status);
using NtQuerySystemInformationCall = LONG(WINAPI*)(int information_class, void* information,
                                                   ULONG length, ULONG* result_length);
// kernel32, since Vista.
using GetFinalPathNameByHandleCall = DWORD(WINAPI*)(HANDLE file, LPWSTR path, DWORD size,
                                                    DWORD flags);
using QueryFullProcessImageNameCall = BOOL(WINAPI*)(HANDLE process, DWORD flags, LPSTR path,
                                                    PDWORD size);

// Every call above, looked up once; null where this Windows lacks it. (The
// one other call looked up at run time, user32's MessageBeep, is looked up
// in the module that the beep alone loads, when a beep is due.)
struct SystemExports {
  // Looks each of them up in the modules every process has loaded.
  SystemExports();

  NtQueryInformationFileCall query_information_file;
  NtQueryVolumeInformationFileCall query_volume_information_file;
  NtSetInformationFileCall set_information_file;
  NtQueryDirectoryFileCall query_directory_file;
  NtQueryKeyCall query_key;
  NtQueryObjectCall query_object;
  RtlEqualUnicodeStringCall equal_unicode_string;
  RtlNtStatusToDosErrorCall status_to_dos_error;
  NtQuerySystemInformationCall query_system_information;
  GetFinalPathNameByHandleCall get_final_path_name;
  QueryFullProcessImageNameCall query_full_process_image_name;
};

// What an NT call's status means as a Win32 error, by ntdll's own table
// (RtlNtStatusToDosError), so that each keeps its cause; access denied
// where the table is missing or names no error for a failure.
Win32Error ErrorOfStatus(const SystemExports& exports, LONG status);

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_NT_CALLS_H_
