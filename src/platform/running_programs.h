// What else runs beside a run: the lock that keeps runs from overlapping,
// and the process list, where an IDE whose settings the run edits shows.
// An interface so that the logic tests can hold the lock as another run
// would and start any IDE (TestSystem); the real one is Win32System.
#ifndef QVN_PLATFORM_RUNNING_PROGRAMS_H_
#define QVN_PLATFORM_RUNNING_PROGRAMS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/error_codes.h"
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

class RunningPrograms {
 public:
  virtual ~RunningPrograms() = default;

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

  // The running processes whose program file is named file_name (such as
  // "delphi32.exe", in any letter case), from the process list that kernel32
  // keeps, as the run first took it. Returns 0 with *found complete, or the
  // Win32 error.
  virtual Win32Error FindProcesses(const std::string& file_name,
                                   std::vector<RunningProcess>* found) = 0;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_RUNNING_PROGRAMS_H_
