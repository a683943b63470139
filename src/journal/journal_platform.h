// The two switches that support staff and installer authors set in the
// environment, so that the command line and every caller stay as they are:
// QVNSETUP_DRY_RUN, a run that changes nothing and yet goes exactly the way
// a real one would, and QVNSETUP_LOG, the file the run's changes are
// appended to. With neither set the run does not pass through here at all.
#ifndef QVN_JOURNAL_JOURNAL_PLATFORM_H_
#define QVN_JOURNAL_JOURNAL_PLATFORM_H_

#include <string>

#include "journal/journal.h"
#include "journal/journal_file_system.h"
#include "journal/journal_registry.h"
#include "journal/journal_warnings.h"
#include "platform/platform.h"

namespace qvn {

constexpr char kDryRunVariable[] = "QVNSETUP_DRY_RUN";
constexpr char kLogVariable[] = "QVNSETUP_LOG";

struct JournalSettings {
  bool dry_run = false;
  std::string log_path;
  bool active() const { return dry_run || !log_path.empty(); }
};

// Any value but empty and "0" asks for a dry run: a value someone meant as
// "yes" must never turn into a real run.
JournalSettings ReadJournalSettings(Process& process);

// Whether path names a ".log" file directly in the running program's own
// folder, as the program path writes that folder: such a log is opened with
// the tool's own rights; any other with a standard user's.
bool IsToolFolderLog(Platform& platform, const std::string& path);

// The real platform with the journal's registry, file system and warnings
// in front.
class JournalPlatform {
 public:
  // Opens the log and writes its header. A log that cannot be opened is
  // named once in the debugger output and the run goes on without it.
  JournalPlatform(Platform& real, const JournalSettings& settings);
  JournalPlatform(const JournalPlatform&) = delete;
  JournalPlatform& operator=(const JournalPlatform&) = delete;

  Platform& platform() { return platform_; }

  // The error that ended the run (empty: none), then the closing line.
  void End(const std::string& error) { journal_.End(error); }

 private:
  static std::unique_ptr<WritableFile> OpenLog(Platform& real, const std::string& path);

  Journal journal_;
  JournalRegistry registry_;
  JournalFileSystem files_;
  JournalWarnings warnings_;
  Platform platform_;
};

}  // namespace qvn

#endif  // QVN_JOURNAL_JOURNAL_PLATFORM_H_
