#include <memory>
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace {

// One name for every run on the machine, whoever starts it: in the global
// namespace, so that runs in other sessions (a deployment service, another
// user's installer) wait as well. Where that cannot be opened, the session's
// own; and the bare name where the system knows no namespaces at all.
const char* const kRunLockNames[] = {
    "Global\\qvnSetup.{77b28791-53b0-466a-84a5-3130d7ee7637}",
    "Local\\qvnSetup.{77b28791-53b0-466a-84a5-3130d7ee7637}",
    "qvnSetup.{77b28791-53b0-466a-84a5-3130d7ee7637}",
};

// Owns the mutex handle from its creation on; lets the mutex go only once
// this run has taken it.
class Win32RunLock : public RunLock {
 public:
  explicit Win32RunLock(HANDLE mutex) : mutex_(mutex) {}
  ~Win32RunLock() override {
    if (held_) ReleaseMutex(mutex_.get());
  }

  // How the wait for the mutex ended: kErrorSuccess when it is held now.
  Win32Error Wait(uint32_t timeout_ms) {
    switch (WaitForSingleObject(mutex_.get(), timeout_ms)) {
      case WAIT_OBJECT_0:
      case WAIT_ABANDONED:  // its run was killed; this run does its whole work all the same
        held_ = true;
        return kErrorSuccess;
      case WAIT_TIMEOUT:
        return kErrorWaitTimeout;
      default:
        return static_cast<Win32Error>(GetLastError());
    }
  }

 private:
  ScopedHandle mutex_;
  bool held_ = false;
};

}  // namespace

std::string Win32System::CommandLine() {
  const char* line = GetCommandLineA();
  return line ? std::string(line) : std::string();
}

namespace {

// A module loaded for one call and freed on every path.
class ScopedModule {
 public:
  explicit ScopedModule(HMODULE module) : module_(module) {}
  ~ScopedModule() {
    if (module_) FreeLibrary(module_);
  }
  ScopedModule(const ScopedModule&) = delete;
  ScopedModule& operator=(const ScopedModule&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

}  // namespace

// user32.dll only when a beep is due, which is never on an installer's run:
// importing it would make every run pay for its start-up. It is loaded by
// its full path in the system folder, never by a bare name that a planted
// DLL beside an elevated tool could answer.
void Win32System::MessageBeep() {
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const std::string path = std::string(folder, length) + "\\user32.dll";
  ScopedModule user32(LoadLibraryExA(path.c_str(), nullptr, 0));
  if (!user32.get()) return;
  using MessageBeepFunction = BOOL(WINAPI*)(UINT);
  // Through void (*)(), the type that any function pointer may pass as.
  const auto beep = reinterpret_cast<MessageBeepFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32.get(), "MessageBeep")));
  if (beep) beep(0);
}

void Win32System::DebugOutput(const std::string& text) { OutputDebugStringA(text.c_str()); }

void Win32System::SuppressErrorBoxes() {
  // The mode replaces the one inherited from the installer, which may have
  // turned off more boxes; those stay off. (GetErrorMode came with Vista.)
  const UINT inherited = SetErrorMode(0);
  SetErrorMode(inherited | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::string Win32System::EnvironmentVariable(const std::string& name) {
  // The size asked for first counts the closing NUL; the value may change
  // in between, so it is asked again until it fits.
  std::vector<char> value(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return "";
    if (length < value.size()) return std::string(value.data(), length);
    value.resize(length);
  }
}

std::string Win32System::SystemErrorMessage(Win32Error error) {
  char* buffer = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = buffer ? std::string(buffer, length) : std::string();
  LocalFree(buffer);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  if (text.empty()) text = "GetLastError() = " + std::to_string(error);
  return text;
}

std::string Win32System::ProgramPath() {
  // Grows the buffer until the path fits: a truncated path names no value.
  std::vector<char> path(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "";
    if (length < path.size()) break;
    path.resize(path.size() * 2);
  }
  DWORD needed = GetLongPathNameA(path.data(), nullptr, 0);
  if (needed == 0) return path.data();
  std::vector<char> long_path(needed);
  DWORD length = GetLongPathNameA(path.data(), long_path.data(), needed);
  if (length == 0 || length >= needed) return path.data();
  return std::string(long_path.data(), length);
}

std::string Win32System::LocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Digit by digit: printf's formatting would bring the C library's whole
  // machinery for it into the exe.
  std::string text = "0000-00-00 00:00:00";
  const auto put = [&text](size_t end, unsigned value) {
    for (size_t i = end; value != 0 && i-- > 0 && text[i] != '-' && text[i] != ' ';) {
      text[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  put(4, now.wYear);
  put(7, now.wMonth);
  put(10, now.wDay);
  put(13, now.wHour);
  put(16, now.wMinute);
  put(19, now.wSecond);
  return text;
}

Win32Error Win32System::LockRun(uint32_t timeout_ms, std::unique_ptr<RunLock>* lock) {
  lock->reset();
  DWORD error = ERROR_SUCCESS;
  for (const char* name : kRunLockNames) {
    if (HANDLE mutex = CreateMutexA(nullptr, FALSE, name)) {
      auto run_lock = std::make_unique<Win32RunLock>(mutex);
      const Win32Error result = run_lock->Wait(timeout_ms);
      if (result == kErrorSuccess) *lock = std::move(run_lock);
      return result;
    }
    error = GetLastError();
  }
  return static_cast<Win32Error>(error);
}

}  // namespace qvn
