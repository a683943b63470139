// The process's own surroundings: its command line and program path, the
// beep, the system's error texts, the debugger output where a failed run
// leaves its message, and the lock that keeps runs from overlapping. An
// interface so that the logic tests can give a run any command line, see its
// beeps and messages, and hold the lock as another run would (TestSystem);
// the real one is Win32System.
#ifndef QVN_PLATFORM_SYSTEM_H_
#define QVN_PLATFORM_SYSTEM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/folder_trust.h"
#include "platform/run_lock.h"

namespace qvn {

// A run lock while one run holds it; let go when this object goes away.
class RunLock {
 public:
  virtual ~RunLock() = default;
};

// The two run locks (platform/run_lock.h): the machine's, which every run
// that edits the machine takes, and the one of the user whose settings a
// run edits (the user of the process token), which an unelevated run can
// take as well.
enum class RunLockKind { kMachine, kUser };

// What LockRun found under a lock's name.
struct RunLockFinding {
  std::string name;                    // the lock's full name
  LockSquat squat = LockSquat::kNone;  // where the name holds something else
  std::string sid;                     // the SID that JudgeLockMutex names
};

// This thread acting with a standard user's rights; it acts with the
// tool's own again when this object goes away.
class Impersonation {
 public:
  virtual ~Impersonation() = default;
};

// A running program as the system's process list shows it.
struct RunningProcess {
  uint32_t id = 0;
  // The full path of its program, in its long form; empty where the system
  // would not tell it.
  std::string path;
  // It runs as the user the tool runs as, whose settings (HKEY_CURRENT_USER)
  // the run edits; false where the system would not tell.
  bool own_user = false;
};

class System {
 public:
  virtual ~System() = default;

  // The raw command line of the process, up to its first NUL.
  virtual std::string CommandLine() = 0;

  // The default system beep (MessageBeep(0)).
  virtual void MessageBeep() = 0;

  // A line for an attached debugger (OutputDebugStringA); shown to nobody.
  virtual void DebugOutput(const std::string& text) = 0;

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

  // The system's message text for a Win32 error code, without the line
  // break that ends it; never empty ("GetLastError() = N" when the system
  // has no text for it).
  virtual std::string SystemErrorMessage(Win32Error error) = 0;

  // The local date and time now, as "YYYY-MM-DD hh:mm:ss" (GetLocalTime).
  virtual std::string LocalTime() = 0;
  // Takes one of the locks that let one run at a time edit a machine or a
  // user's settings (a named mutex that only the administrators' side, and
  // for a user's lock that user, may hold), waiting at most timeout_ms for
  // a run that holds it. A lock that a killed run left behind is taken
  // over. kErrorSuccess with *lock set when taken; kErrorWaitTimeout when
  // the bound passed; otherwise it is not taken and no wait was made: the
  // name holds something that is not the lock (found->squat says what), or
  // the Win32 code of a lock that could not be made or opened (an
  // unelevated run cannot make the machine's). *lock stays empty unless
  // taken; found->name is set in any case.
  virtual Win32Error LockRun(RunLockKind kind, uint32_t timeout_ms, std::unique_ptr<RunLock>* lock,
                             RunLockFinding* found) = 0;

  // The tool usually runs elevated, yet some of what it touches lies where
  // an unelevated user can change things: there it must act with no more
  // rights than such a user has, so that a link he planted leads nowhere he
  // could not go himself.
  //
  // Makes this thread act with a token built once per run from the tool's
  // own: every group that a standard user's token lacks is deny-only (the
  // account itself too in a run as the local system account), no privilege
  // but change-notify is left, and from Vista on it has medium integrity.
  // kErrorSuccess with *acting set, or the error of a token that could not
  // be built or taken on; the caller must then leave alone what it meant to
  // touch with it.
  virtual Win32Error ActAsStandardUser(std::unique_ptr<Impersonation>* acting) = 0;

  // Whether that token is granted every one of rights (generic rights are
  // mapped for files) by a folder with this descriptor: an access check of
  // the token against it, never a try. False where that cannot be told,
  // as with no token.
  virtual bool StandardUserIsGranted(const SecurityInfo& folder, uint32_t rights) = 0;

  // The profile folder that Windows records for the user of the tool's
  // token (its ProfileList entry), not one that the environment names:
  // the environment is the caller's. Empty when none is recorded.
  virtual std::string UserProfileFolder() = 0;

  // The running processes whose program file is named file_name (such as
  // "delphi32.exe", in any letter case), from the process list that kernel32
  // keeps, as the run first took it. Returns 0 with *found complete, or the
  // Win32 error.
  virtual Win32Error FindProcesses(const std::string& file_name,
                                   std::vector<RunningProcess>* found) = 0;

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

  // A finding that leaves the run as it is (an IDE that is running, an
  // import that the IDE will not find), for the people who support installs:
  // the debugger output gets "qvnSetup: " and the message. A run that keeps
  // a change log puts its own System in front, which logs it as well.
  virtual void Warn(const std::string& message) { DebugOutput("qvnSetup: " + message); }
};

}  // namespace qvn

#endif  // QVN_PLATFORM_SYSTEM_H_
