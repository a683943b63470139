#include "journal/journal_platform.h"

#include "base/exceptions.h"
#include "base/user_rights.h"
#include "platform/paths.h"

namespace qvn {

JournalSettings ReadJournalSettings(Process& process) {
  JournalSettings settings;
  const std::string dry_run = process.EnvironmentVariable(kDryRunVariable);
  settings.dry_run = !dry_run.empty() && dry_run != "0";
  settings.log_path = process.EnvironmentVariable(kLogVariable);
  return settings;
}

bool IsToolFolderLog(Platform& platform, const std::string& path) {
  const std::string program = platform.process.ProgramPath();
  const std::string folder = FolderOf(platform.locale, program);
  if (folder.empty() || path.size() <= folder.size() + 1 || path[folder.size()] != '\\')
    return false;
  // The folder as the program path has it, ASCII letters in either case,
  // any other byte as it is: nothing but the same folder matches.
  for (size_t i = 0; i < folder.size(); ++i) {
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (fold(path[i]) != fold(folder[i])) return false;
  }
  // A name alone, no folder below it and no stream of another file.
  const std::string name = path.substr(folder.size() + 1);
  if (name.find_first_of("\\/:") != std::string::npos || name.size() <= 4) return false;
  const std::string extension = platform.locale.AnsiUpperCase(name.substr(name.size() - 4));
  return extension == ".LOG";
}

std::unique_ptr<WritableFile> JournalPlatform::OpenLog(Platform& real, const std::string& path) {
  std::unique_ptr<WritableFile> log;
  if (path.empty()) return log;
  // A log beside the tool is as trusted as the tool. Any other comes from
  // the environment and may lie where an unelevated user can plant links:
  // it is opened with his rights, through no link, or not at all.
  Win32Error rc;
  if (IsToolFolderLog(real, path)) {
    rc = real.files.OpenToAppend(path, false, &log);
  } else {
    UserFileSystem as_user(real.files, real.rights);
    rc = as_user.OpenToAppend(path, true, &log);
  }
  if (rc == kErrorSuccess && log) return log;
  log.reset();
  const std::string check = LinkCheckWords(real.files, rc);
  real.diagnostics.DebugOutput("qvnSetup: Cannot write the log " + path + ". " +
                               real.diagnostics.SystemErrorMessage(rc) +
                               (check.empty() ? "" : " " + check));
  return log;
}

JournalPlatform::JournalPlatform(Platform& real, const JournalSettings& settings)
    : journal_(real.locale, OpenLog(real, settings.log_path)),
      registry_(real.registry, real.locale, journal_, settings.dry_run),
      files_(real.files, real.locale, journal_, settings.dry_run),
      warnings_(real.warnings, journal_),
      platform_{registry_,   files_,       real.locale, real.process, real.diagnostics,
                real.rights, real.running, warnings_,   real.modules} {
  journal_.Begin(real.process.LocalTime(), real.locale.AnsiCodePage(), settings.dry_run,
                 real.process.CommandLine());
}

}  // namespace qvn
