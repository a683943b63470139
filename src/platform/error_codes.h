// The Win32 error codes that the platform interfaces answer with, with the
// values Windows gives them, shared by the real layer and the test doubles.
#ifndef QVN_PLATFORM_ERROR_CODES_H_
#define QVN_PLATFORM_ERROR_CODES_H_

namespace qvn {

constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;       // ERROR_FILE_NOT_FOUND
constexpr long kErrorPathNotFound = 3;       // ERROR_PATH_NOT_FOUND
constexpr long kErrorAccessDenied = 5;       // ERROR_ACCESS_DENIED
constexpr long kErrorInvalidHandle = 6;      // ERROR_INVALID_HANDLE
constexpr long kErrorSharingViolation = 32;  // ERROR_SHARING_VIOLATION
constexpr long kErrorFileExists = 80;        // ERROR_FILE_EXISTS
constexpr long kErrorDiskFull = 112;         // ERROR_DISK_FULL
constexpr long kErrorBadExeFormat = 193;     // ERROR_BAD_EXE_FORMAT: no loadable module
constexpr long kErrorMoreData = 234;         // ERROR_MORE_DATA
constexpr long kErrorWaitTimeout = 258;      // WAIT_TIMEOUT
constexpr long kErrorTooManyLinks = 1142;    // ERROR_TOO_MANY_LINKS: a file with a second name
constexpr long kErrorCantAccessFile = 1920;  // ERROR_CANT_ACCESS_FILE: a link, not a file

// A path longer than the ANSI file calls take.
constexpr long kErrorFilenameExcedRange = 206;  // ERROR_FILENAME_EXCED_RANGE

}  // namespace qvn

#endif  // QVN_PLATFORM_ERROR_CODES_H_
