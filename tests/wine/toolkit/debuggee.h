// Runs a program with an exact command line as this process's debuggee, the
// way an installer starts qvnSetup.exe, and listens: the tool prints nothing,
// and the debugger output is where a failed run leaves its message.
#ifndef QVN_TESTS_WINE_TOOLKIT_DEBUGGEE_H_
#define QVN_TESTS_WINE_TOOLKIT_DEBUGGEE_H_

#include <string>
#include <vector>

#include "platform/win32/windows.h"

namespace qvn {
namespace toolkit {

struct DebuggeeRun {
  bool started = false;
  DWORD start_error = 0;  // GetLastError of a failed start
  bool finished = false;  // false: it hung and was ended
  DWORD exit_code = 0;
  std::vector<std::string> debug_output;  // each OutputDebugString text, in order
  bool opened_window = false;             // a top-level window of the process was seen
  // With probe_error_mode: the program's error mode (SetErrorMode) at each
  // debugger output, as a thread of its own running GetErrorMode there sees it.
  std::vector<DWORD> error_modes;
};

// How long one run may take before it counts as hung.
constexpr DWORD kRunTimeoutMs = 60000;

// The application name is passed apart from the command line, so the line
// reaches the program exactly as given, whatever its first token says. With
// probe_error_mode the program starts with the default error mode, not this
// process's, and its error mode is read at each debugger output.
DebuggeeRun RunAsDebuggee(const std::string& program, const std::string& command_line,
                          bool probe_error_mode = false);

}  // namespace toolkit
}  // namespace qvn

#endif  // QVN_TESTS_WINE_TOOLKIT_DEBUGGEE_H_
