// The process and the Windows it runs on: its command line, program path
// and environment, the error mode, the beep, the local time, and the
// system's folders, drive and version. An interface so that the logic
// tests can give a run any command line and environment, set it on any
// Windows and hear its beeps (TestSystem); the real one is Win32System.
#ifndef QVN_PLATFORM_PROCESS_H_
#define QVN_PLATFORM_PROCESS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace qvn {

class Process {
 public:
  virtual ~Process() = default;

  // The raw command line of the process, up to its first NUL.
  virtual std::string CommandLine() = 0;

  // The default system beep (MessageBeep(0)).
  virtual void MessageBeep() = 0;

  // Keeps Windows from asking the user anything when a drive has no medium
  // or a file cannot be opened (SetErrorMode(SEM_FAILCRITICALERRORS |
  // SEM_NOOPENFILEERRORBOX), keeping any box the parent turned off): such a
  // box would hold the installer that runs the tool, which shows nothing.
  virtual void SuppressErrorBoxes() = 0;

  // The value of an environment variable of the process; empty when it is
  // unset.
  virtual std::string EnvironmentVariable(const std::string& name) = 0;

  // The running program's full path in its long form.
  virtual std::string ProgramPath() = 0;

  // The local date and time now, as "YYYY-MM-DD hh:mm:ss" (GetLocalTime).
  virtual std::string LocalTime() = 0;

  // The folders where the Windows loader looks for a DLL after the folder of
  // the program that loads it, in its order: the system folder, the 16-bit
  // system folder and the Windows folder, each without a trailing backslash.
  virtual std::vector<std::string> SystemFolders() = 0;

  // The drive of the Windows folder as the system names it, such as "C:"
  // (GetSystemWindowsDirectory, not the environment, which is the
  // caller's): the only one whose protected folders Windows virtualises.
  // Empty when the system would not tell.
  virtual std::string SystemDrive() = 0;

  // The Windows folder as the system names it (GetSystemWindowsDirectory:
  // not the environment, which is the caller's, nor the per-user folder
  // that a terminal server gives an older program), with no backslash at
  // its end. Empty when the system would not tell.
  virtual std::string WindowsFolder() = 0;

  // The major version of the Windows that runs: 5 for Windows 2000, XP and
  // Server 2003, 6 and on from Vista, whose profiles are laid out anew
  // (AppData\Local in place of Local Settings\Application Data).
  virtual uint32_t WindowsMajorVersion() = 0;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_PROCESS_H_
