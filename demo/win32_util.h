// Small Win32 helpers for the demo: owned registry keys and handles, whole
// file reads and writes, and the set-up writes of the pretend IDEs.
#ifndef QVN_DEMO_WIN32_UTIL_H_
#define QVN_DEMO_WIN32_UTIL_H_

#include <string>

#include "platform/win32_windows.h"

namespace demo {

// Any failure of the demo's own set-up ends the demo with this.
struct DemoError {
  std::string message;
};

class RegKeyHandle {
 public:
  RegKeyHandle() = default;
  ~RegKeyHandle() {
    if (key_) RegCloseKey(key_);
  }
  RegKeyHandle(const RegKeyHandle&) = delete;
  RegKeyHandle& operator=(const RegKeyHandle&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ && h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// "HKCU\Software\X" gives HKEY_CURRENT_USER and "Software\X" (HKLM likewise).
HKEY SplitRoot(const std::string& path, std::string* sub);

// Creates the key (and its parents) and sets a REG_SZ value.
void WriteRegString(const std::string& key, const std::string& name, const std::string& text);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);
// Creates dir and every missing parent.
void CreateDirs(const std::string& dir);

}  // namespace demo

#endif  // QVN_DEMO_WIN32_UTIL_H_
