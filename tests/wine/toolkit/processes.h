// Programs started from the outside without a debugger attached, for runs
// that must overlap: several started at the same moment, or one left
// waiting while the test holds what it waits for.
#ifndef QVN_TESTS_WINE_TOOLKIT_PROCESSES_H_
#define QVN_TESTS_WINE_TOOLKIT_PROCESSES_H_

#include <string>
#include <vector>

#include "platform/win32/windows.h"

namespace qvn {
namespace toolkit {

// One started program. It is created suspended, so that several can be let
// go together; a program still running when this object goes away is ended,
// so that no test leaves one behind.
class ChildProcess {
 public:
  // Throws std::runtime_error when the program cannot be started. The
  // application name is passed apart from the line, which arrives as given.
  ChildProcess(const std::string& program, const std::string& command_line);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Resume();
  // True when the program has ended within timeout_ms.
  bool Wait(DWORD timeout_ms);
  // Ends the program at once, wherever it is, as a kill would, and waits
  // until it is gone. Its exit code is then exit_code, unless it had ended
  // before.
  void Kill(UINT exit_code);
  DWORD exit_code() const;  // of an ended program
  DWORD id() const { return id_; }

 private:
  HANDLE process_ = nullptr;
  HANDLE thread_ = nullptr;
  DWORD id_ = 0;
};

// The qvnSetup.exe that a test starts: the release that ships where
// QVN_TOOL_EXE names it (CTest sets it from QVN_SHIPPED_EXE, kill_loop.sh
// from scripts/package's dist/qvnSetup.exe), else this build's, beside
// the running test program. A release named but missing fails (throws
// std::runtime_error), rather than test another exe in its place.
std::string ToolUnderTest();

struct ProcessRun {
  bool finished = false;  // false: it hung and was ended
  DWORD exit_code = 0;
};

// Starts one process per command line, all suspended, lets them all go at
// once and waits for every one (each within the run time-out of a debuggee).
std::vector<ProcessRun> RunAtOnce(const std::string& program,
                                  const std::vector<std::string>& command_lines);

}  // namespace toolkit
}  // namespace qvn

#endif  // QVN_TESTS_WINE_TOOLKIT_PROCESSES_H_
