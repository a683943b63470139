// The calling thread's last Win32 error, as the interfaces answer with it:
// read right after the call that failed, before anything else can set it.
#ifndef QVN_PLATFORM_WIN32_LAST_ERROR_H_
#define QVN_PLATFORM_WIN32_LAST_ERROR_H_

#include "platform/error_codes.h"
#include "platform/win32/windows.h"

namespace qvn {

inline Win32Error LastError() { return static_cast<Win32Error>(GetLastError()); }

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_LAST_ERROR_H_
