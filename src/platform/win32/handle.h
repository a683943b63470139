// Owns a Win32 file handle and closes it on every path.
#ifndef QVN_PLATFORM_WIN32_HANDLE_H_
#define QVN_PLATFORM_WIN32_HANDLE_H_

#include "platform/win32/windows.h"

namespace qvn {

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  // Hands the handle over to a new owner.
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_HANDLE_H_
