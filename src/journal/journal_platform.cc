#include "journal/journal_platform.h"

namespace qvn {

JournalSettings ReadJournalSettings(System& system) {
  JournalSettings settings;
  const std::string dry_run = system.EnvironmentVariable(kDryRunVariable);
  settings.dry_run = !dry_run.empty() && dry_run != "0";
  settings.log_path = system.EnvironmentVariable(kLogVariable);
  return settings;
}

std::unique_ptr<WritableFile> JournalPlatform::OpenLog(Platform& real, const std::string& path) {
  std::unique_ptr<WritableFile> log;
  if (path.empty()) return log;
  const long rc = real.files.OpenToAppend(path, &log);
  if (rc == kErrorSuccess && log) return log;
  log.reset();
  real.system.DebugOutput("qvnSetup: Cannot write the log " + path + ". " +
                          real.system.SystemErrorMessage(static_cast<uint32_t>(rc)));
  return log;
}

JournalPlatform::JournalPlatform(Platform& real, const JournalSettings& settings)
    : journal_(real.locale, OpenLog(real, settings.log_path)),
      registry_(real.registry, real.locale, journal_, settings.dry_run),
      files_(real.files, real.locale, journal_, settings.dry_run),
      system_(real.system, journal_),
      platform_{registry_, files_, real.locale, system_, real.modules} {
  journal_.Begin(real.system.LocalTime(), real.locale.AnsiCodePage(), settings.dry_run,
                 real.system.CommandLine());
}

}  // namespace qvn
