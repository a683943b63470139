#include "driver/setup.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "base/trust_policy.h"
#include "help/help_registration.h"
#include "ide/command_line.h"
#include "ide/run_state.h"
#include "ide/targets.h"
#include "journal/journal_platform.h"
#include "library/ide_checks.h"
#include "library/package.h"
#include "platform/error_codes.h"

namespace qvn {

void RunTarget(Platform& platform, uint8_t index) {
  SetRunState(platform.process, index);
  // What the steps trust, in one place: whose folders they work in with
  // whose rights (the rules), and where links are refused whatever the
  // folders' descriptors say (the user's profile). Each step still decides
  // whose a folder is on the folders it then works through.
  const TrustPolicy policy = TrustPolicy::ForTarget(platform.rights);
  ReportRunningIde(platform);
  RegisterPackage(platform);
  if (Uninstalling || !HelpDir.empty()) RegisterHelp(platform, policy);
}

void DispatchCommandLine(Platform& platform, TargetRunner run) {
  const std::string code = ParamStr(platform.process, 1);
  for (uint8_t i = 0; i < kTargetCount; ++i) {
    if (code == IdeTargetCode(i)) {
      run(platform, i);
      return;
    }
  }
  if (code == "Custom" || code == "Automatic") {
    for (uint8_t i = 0; i < kTargetCount; ++i) run(platform, i);
    return;
  }
  platform.process.MessageBeep();
}

namespace {

// Runs the dispatch inside the one guard. The error that ended the run goes
// to the debugger output; its message is returned, empty when none did.
std::string RunCatching(Platform& platform, TargetRunner run) {
  std::string error;
  try {
    DispatchCommandLine(platform, run);
    return error;
  } catch (const Exception& e) {
    // The message's own first line as the design words it, the system's
    // text, then the target and the place that the message does not name.
    error = e.Describe(platform.diagnostics);
    if (!e.Where().empty()) error += "\r\n" + IdeName(IdeIndex) + ": " + e.Where();
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    // Nothing may escape to the run-time, which would show a message box.
    error = "unknown error";
  }
  platform.diagnostics.DebugOutput("qvnSetup: " + error);
  return error;
}

// Takes one of the run locks. Where it is not taken, *warnings gets what
// the run says about it, which goes out once the change log is open, so
// that a dry run and the log name it too.
void TakeRunLock(Platform& platform, RunLockKind kind, std::unique_ptr<RunLock>* lock,
                 std::vector<std::string>* warnings) {
  RunLockFinding found;
  const Win32Error error = platform.running.LockRun(kind, kRunLockTimeoutMs, lock, &found);
  if (error == kErrorSuccess) return;
  static_assert(kRunLockTimeoutMs == 5 * 60 * 1000, "the texts name the bound");
  const char* const what = kind == RunLockKind::kMachine ? "the run lock" : "this user's run lock";
  std::string warning;
  if (error == kErrorWaitTimeout) {
    warning = "another run still holds ";
    warning += what;
    warning += " after 5 minutes; going on without it";
  } else if (found.squat == LockSquat::kNone) {
    warning = "cannot take ";
    warning += what;
    warning += "; going on without it. ";
    warning += platform.diagnostics.SystemErrorMessage(error);
  } else {
    // Such a name cannot keep the run waiting: whoever took it would hold
    // up every run for as long as he liked.
    warning = "not waiting for ";
    warning += what;
    warning += ": its name ";
    warning += found.name;
    warning += " is taken by ";
    if (found.squat == LockSquat::kNotAMutex) {
      warning += "an object that is not a mutex";
    } else if (found.squat == LockSquat::kForeignOwner) {
      warning += found.sid.empty() ? "a mutex that names no owner" : "a mutex owned by ";
      warning += found.sid;
    } else {
      warning += "a mutex that ";
      warning += found.sid.empty() ? "anybody" : found.sid.c_str();
      warning += " may hold";
    }
    warning += "; going on without it";
  }
  warnings->push_back(warning);
}

}  // namespace

int RunGuarded(Platform& platform, TargetRunner run) {
  // Before anything touches a drive: a folder on a drive without a medium
  // must fail like a missing one, not hold the installer with a box.
  platform.process.SuppressErrorBoxes();
  try {
    // Held from before the log's header to after its closing line, so that
    // the blocks of two runs never mix and a dry run sees the machine as the
    // run before it left it.
    // The user's lock first, then the machine's: a run that waits for its
    // user's holds up no other user's runs meanwhile, and with one order no
    // two runs wait for each other. Each has the whole bound: a user who
    // holds his own lock for it must not buy his run a way past the
    // machine's.
    std::vector<std::string> lock_warnings;
    std::unique_ptr<RunLock> user_lock, machine_lock;
    TakeRunLock(platform, RunLockKind::kUser, &user_lock, &lock_warnings);
    TakeRunLock(platform, RunLockKind::kMachine, &machine_lock, &lock_warnings);
    const JournalSettings settings = ReadJournalSettings(platform.process);
    if (!settings.active()) {
      for (const std::string& warning : lock_warnings) platform.warnings.Warn(warning);
      RunCatching(platform, run);
      return 0;
    }
    // The steps see the journal's registry and file system in place of the
    // real ones, and know nothing of it.
    JournalPlatform journal(platform, settings);
    for (const std::string& warning : lock_warnings) journal.platform().warnings.Warn(warning);
    journal.End(RunCatching(journal.platform(), run));
  } catch (...) {
    // Only memory running out gets here, outside the run itself.
    platform.diagnostics.DebugOutput("qvnSetup: unknown error");
  }
  return 0;
}

}  // namespace qvn
