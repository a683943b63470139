#include "driver/setup.h"

#include <exception>
#include <memory>
#include <string>

#include "base/exceptions.h"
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
  SetRunState(platform.system, index);
  ReportRunningIde(platform);
  RegisterPackage(platform);
  if (Uninstalling || !HelpDir.empty()) RegisterHelp(platform);
}

void DispatchCommandLine(Platform& platform, TargetRunner run) {
  const std::string code = ParamStr(platform.system, 1);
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
  platform.system.MessageBeep();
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
    error = e.Describe(platform.system);
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    // Nothing may escape to the run-time, which would show a message box.
    error = "unknown error";
  }
  platform.system.DebugOutput("qvnSetup: " + error);
  return error;
}

}  // namespace

int RunGuarded(Platform& platform, TargetRunner run) {
  // Before anything touches a drive: a folder on a drive without a medium
  // must fail like a missing one, not hold the installer with a box.
  platform.system.SuppressErrorBoxes();
  try {
    // Held from before the log's header to after its closing line, so that
    // the blocks of two runs never mix and a dry run sees the machine as the
    // run before it left it.
    std::unique_ptr<RunLock> lock;
    const Win32Error locked = platform.system.LockRun(kRunLockTimeoutMs, &lock);
    if (locked == kErrorWaitTimeout)
      platform.system.DebugOutput("qvnSetup: another run still holds the run lock after " +
                                  std::to_string(kRunLockTimeoutMs / 60000) +
                                  " minutes; going on without it");
    else if (locked != kErrorSuccess)
      platform.system.DebugOutput("qvnSetup: cannot take the run lock; going on without it. " +
                                  platform.system.SystemErrorMessage(locked));
    const JournalSettings settings = ReadJournalSettings(platform.system);
    if (!settings.active()) {
      RunCatching(platform, run);
      return 0;
    }
    // The steps see the journal's registry and file system in place of the
    // real ones, and know nothing of it.
    JournalPlatform journal(platform, settings);
    journal.End(RunCatching(journal.platform(), run));
  } catch (...) {
    // Only memory running out gets here, outside the run itself.
    platform.system.DebugOutput("qvnSetup: unknown error");
  }
  return 0;
}

}  // namespace qvn
