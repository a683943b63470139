// Implementation here must contain only Win32 specific code.
#include <cstdio>
#include <vector>

#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace qvn {

std::string Win32System::CommandLine() {
  const char* line = GetCommandLineA();
  return line ? std::string(line) : std::string();
}

void Win32System::MessageBeep() { ::MessageBeep(0); }

void Win32System::DebugOutput(const std::string& text) { OutputDebugStringA(text.c_str()); }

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

std::string Win32System::SystemErrorMessage(uint32_t error) {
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
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond);
  return text;
}

}  // namespace qvn
