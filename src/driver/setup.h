// The run: the target dispatch and the per-target step sequence.
#ifndef QVN_DRIVER_SETUP_H_
#define QVN_DRIVER_SETUP_H_

#include <cstdint>

#include "platform/platform.h"

namespace qvn {

using TargetRunner = void (*)(Platform& platform, uint8_t index);

// Sets the globals for one target, says so when its IDE is running (which
// changes nothing), then runs the package step and, when uninstalling or
// given a help directory, the help step.
void RunTarget(Platform& platform, uint8_t index);

// Maps argument 1 to its targets and runs each; beeps on anything else.
void DispatchCommandLine(Platform& platform, TargetRunner run = RunTarget);

// How long a run waits for another one to finish before it goes on without
// a run lock (for each of the two). Runs are short (seconds), and an installer waits for the tool
// in any case; the bound only keeps a run that hangs from holding up every
// later one for good.
constexpr uint32_t kRunLockTimeoutMs = 5 * 60 * 1000;

// The whole run inside the one guard, holding the run locks of its user and
// of the machine (see RunningPrograms::LockRun) so that runs on one machine do not
// overlap; a lock not taken is a warning (WarningSink::Warn). An Exception
// (or any other) that reaches the guard ends the run quietly, its message
// going only to the debugger output. Windows is first told to show no
// error box of its own. With QVNSETUP_DRY_RUN or QVNSETUP_LOG set, the run
// goes through the journal (journal/journal_platform.h). Always returns the
// exit code 0.
int RunGuarded(Platform& platform, TargetRunner run = RunTarget);

}  // namespace qvn

#endif  // QVN_DRIVER_SETUP_H_
