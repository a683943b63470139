// The Win32 error codes that the platform interfaces answer with, with the
// values Windows gives them, shared by the real layer and the test doubles.
#ifndef QVN_PLATFORM_ERROR_CODES_H_
#define QVN_PLATFORM_ERROR_CODES_H_

#include <cstdint>

namespace qvn {

// A Win32 error code: what GetLastError gives and the registry calls
// return (a DWORD either way); kErrorSuccess, 0, for none.
using Win32Error = uint32_t;

constexpr Win32Error kErrorSuccess = 0;
constexpr Win32Error kErrorFileNotFound = 2;       // ERROR_FILE_NOT_FOUND
constexpr Win32Error kErrorPathNotFound = 3;       // ERROR_PATH_NOT_FOUND
constexpr Win32Error kErrorAccessDenied = 5;       // ERROR_ACCESS_DENIED
constexpr Win32Error kErrorInvalidHandle = 6;      // ERROR_INVALID_HANDLE
constexpr Win32Error kErrorNotEnoughMemory = 8;    // ERROR_NOT_ENOUGH_MEMORY
constexpr Win32Error kErrorSharingViolation = 32;  // ERROR_SHARING_VIOLATION
constexpr Win32Error kErrorFileExists = 80;        // ERROR_FILE_EXISTS
constexpr Win32Error kErrorDiskFull = 112;         // ERROR_DISK_FULL
constexpr Win32Error kErrorBadExeFormat = 193;     // ERROR_BAD_EXE_FORMAT: no loadable module
constexpr Win32Error kErrorMoreData = 234;         // ERROR_MORE_DATA
constexpr Win32Error kErrorWaitTimeout = 258;      // WAIT_TIMEOUT
constexpr Win32Error kErrorKeyDeleted = 1018;      // ERROR_KEY_DELETED: a key deleted while open
constexpr Win32Error kErrorTooManyLinks = 1142;  // ERROR_TOO_MANY_LINKS: a file with a second name
constexpr Win32Error kErrorInvalidOwner =
    1307;  // ERROR_INVALID_OWNER: an owner the token may not set
constexpr Win32Error kErrorCantAccessFile = 1920;  // ERROR_CANT_ACCESS_FILE: a link, not a file

// A path longer than the ANSI file calls take.
constexpr Win32Error kErrorFilenameExcedRange = 206;  // ERROR_FILENAME_EXCED_RANGE

}  // namespace qvn

#endif  // QVN_PLATFORM_ERROR_CODES_H_
