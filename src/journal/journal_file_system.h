// The file system as the run sees it through the journal: every file put
// in place or deleted is recorded, a rewrite with the lines it added and
// removed. In a dry run nothing reaches the disk, not even the temporary
// file of a rewrite: it is kept in memory, the replace takes its bytes
// into an overlay of whole files, and later reads, attribute queries and
// deletes of that file answer from the overlay.
#ifndef QVN_JOURNAL_JOURNAL_FILE_SYSTEM_H_
#define QVN_JOURNAL_JOURNAL_FILE_SYSTEM_H_

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "journal/journal.h"
#include "platform/file_system.h"
#include "platform/locale.h"

namespace qvn {

class JournalFileSystem : public FileSystem {
 public:
  JournalFileSystem(FileSystem& real, Locale& locale, Journal& journal, bool dry_run);
  ~JournalFileSystem() override;

  long ReadWholeFile(const std::string& path, std::string* contents) override;
  uint32_t GetFileAttributes(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  long CheckWritable(const std::string& path) override;
  long CreateTempFile(const std::string& near_path, std::string* temp_path,
                      std::unique_ptr<WritableFile>* file) override;
  long ReplaceFile(const std::string& target, const std::string& replacement) override;
  long OpenToAppend(const std::string& path, std::unique_ptr<WritableFile>* file) override;

 private:
  class KeptFile;
  // A file as the dry run left it: its bytes, or deleted when empty.
  struct Overlay {
    std::optional<std::string> contents;
    bool existed = false;  // the real file was there before the run
  };

  std::string Id(const std::string& path) { return locale_.AnsiUpperCase(path); }
  const Overlay* Find(const std::string& path);
  // The bytes of path as the run sees them now; nullopt when it is missing.
  std::optional<std::string> Current(const std::string& path);

  FileSystem& real_;
  Locale& locale_;
  Journal& journal_;
  const bool dry_run_;
  std::map<std::string, Overlay> overlay_;  // by upper-cased path
  // Temporary files by path: the bytes written so far (in a dry run the
  // file itself, in a real run a copy for the log).
  std::map<std::string, std::shared_ptr<std::string>> temp_files_;
  int temp_counter_ = 0;
};

}  // namespace qvn

#endif  // QVN_JOURNAL_JOURNAL_FILE_SYSTEM_H_
