// Owns a Win32 handle and closes it on every path. Movable, so that a list
// of them or an object made later holds one by value.
#ifndef QVN_PLATFORM_WIN32_HANDLE_H_
#define QVN_PLATFORM_WIN32_HANDLE_H_

#include "platform/win32/windows.h"

namespace qvn {

class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() { Close(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  // Closes the handle held, if any, and holds handle in its place.
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    Close();
    handle_ = handle;
  }
  // Hands the handle over to a new owner.
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  void Close() {
    if (valid()) CloseHandle(handle_);
  }

  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_HANDLE_H_
