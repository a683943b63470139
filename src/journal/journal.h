// The change log of one run, for the people who support installs: a header
// line, one line per change made (in a dry run: that would be made), the
// error that ended the run, and a closing line. Written line by line as the
// run goes, so that a run that never ends still leaves what it did. The log
// is UTF-8; the tool's texts are ANSI and are converted through the locale.
#ifndef QVN_JOURNAL_JOURNAL_H_
#define QVN_JOURNAL_JOURNAL_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/locale.h"
#include "platform/registry.h"

namespace qvn {

// A registry value: its type and raw data bytes as the ANSI calls see
// them, and, when it was read or written through the W calls, its data as
// UTF-16, which holds text that the ANSI code page cannot.
struct LoggedValue {
  uint32_t type = 0;
  std::string data;
  std::optional<std::u16string> wide;
  bool operator==(const LoggedValue& o) const {
    if (type != o.type) return false;
    return wide && o.wide ? *wide == *o.wide : data == o.data;
  }
  bool operator!=(const LoggedValue& o) const { return !(*this == o); }
};

class Journal {
 public:
  // log may be null (no log asked for, or it could not be opened): the
  // changes are then only counted. A log write that fails drops the log
  // for the rest of the run and changes nothing else.
  Journal(Locale& locale, std::unique_ptr<WritableFile> log);

  void Begin(const std::string& local_time, uint32_t code_page, bool dry_run,
             const std::string& command_line);
  // key_path is the root and key, as "HKCU\Software\...". A value that was
  // and stays the same (written again unchanged) is no change.
  void ValueChanged(const std::string& key_path, const std::string& name,
                    const std::optional<LoggedValue>& before,
                    const std::optional<LoggedValue>& after);
  // A file put in place with new bytes; before is nullopt when it was new.
  void FileRewritten(const std::string& path, const std::optional<std::string>& before,
                     const std::string& after);
  void FileDeleted(const std::string& path);
  // A finding that changed nothing (WarningSink::Warn): a line of its own, not
  // counted as a change.
  void Warning(const std::string& message);
  // The error that ended the run, empty when none did, and the closing line.
  void End(const std::string& error);

  int changes() const { return changes_; }

 private:
  // Each entry is made in line_, then written.
  void FileLine(const std::string& path, const char* what, size_t number, const std::string* text);
  void Change();
  void Write();
  void PutEscaped(const std::string& ansi);
  void PutEscapedUtf8(const std::string& utf8);
  void PutQuoted(const std::string& ansi);
  void PutValue(const std::optional<LoggedValue>& value, const char* none);

  Locale& locale_;
  std::unique_ptr<WritableFile> log_;
  bool dry_run_ = false;
  int changes_ = 0;
  std::string line_;
};

}  // namespace qvn

#endif  // QVN_JOURNAL_JOURNAL_H_
