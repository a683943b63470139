/*
 * Passes command line, beep and debug text straight to Win32.
 */
#include "platform/win32_platform.h"
#include "platform/win32_windows.h"

namespace qvn {

std::string Win32System::CommandLine() {
  const char* line = GetCommandLineA();
  // A std::string cannot be built from a null pointer.
  return line ? std::string(line) : std::string();
}

void Win32System::MessageBeep() { ::MessageBeep(0); }

void Win32System::DebugOutput(const std::string& text) { OutputDebugStringA(text.c_str()); }

}  // namespace qvn
