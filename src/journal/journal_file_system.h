// The file system as the run sees it through the journal: every file put
// in place or deleted is recorded, a rewrite with the lines it added and
// removed. In a dry run nothing reaches the disk, not even the temporary
// file of a rewrite: it is kept in memory, the replace takes its bytes
// into an overlay of whole files, and later reads, attribute queries and
// deletes of that file answer from the overlay. Where the disk would
// refuse a change, the dry run refuses it with the same code: the contract
// suites (tests/contract) hold both runs to the real file system. What
// only looks at paths or holds folders open goes to the real file system
// as it is, also in a dry run.
#ifndef QVN_JOURNAL_JOURNAL_FILE_SYSTEM_H_
#define QVN_JOURNAL_JOURNAL_FILE_SYSTEM_H_

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "journal/journal.h"
#include "platform/file_system.h"
#include "platform/locale.h"
#include "platform/proxy.h"

namespace qvn {

class JournalFileSystem : public ProxyFileSystem {
 public:
  JournalFileSystem(FileSystem& real, Locale& locale, Journal& journal, bool dry_run);
  ~JournalFileSystem() override;

  Win32Error ReadWholeFile(const std::string& path, std::string* contents) override;
  // A file the run keeps is a copy of what it keeps; any other the real one's.
  Win32Error ViewWholeFile(const std::string& path, std::unique_ptr<FileView>* view) override;
  uint32_t GetFileAttributes(const std::string& path) override;
  // A file the run put in place or deleted answers as GetFileAttributes.
  uint32_t ProbeAttributes(const std::string& path) override;
  Win32Error DeleteFile(const std::string& path) override;
  Win32Error CheckWritable(const std::string& path) override;
  Win32Error CreateTempFile(const std::string& near_path, std::string* temp_path,
                            std::unique_ptr<WritableFile>* file) override;
  Win32Error ReplaceFile(const std::string& target, const std::string& replacement) override;
  Win32Error OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                          std::unique_ptr<WritableFile>* file) override;

  // The files a dry run keeps in place of the disk's, its temporary ones
  // too, each with whether it is there now: for a look from outside.
  std::vector<std::pair<std::string, bool>> KeptFiles() const;

 private:
  // A file as the dry run left it: its bytes, or deleted when empty.
  struct Kept {
    std::string path;
    std::string id;  // the path upper-cased: paths match without regard to case
    std::optional<std::string> contents;
    bool existed = false;    // the disk had the file before the run
    bool temporary = false;  // a temporary file of the run: no change of its own
    bool open = false;       // its writer has not been closed yet
  };
  class DryFile;

  Kept* Find(const std::string& path);
  Kept& Entry(const std::string& path);  // found, or added
  // The bytes of path as the run sees them now; nullopt when it is missing.
  std::optional<std::string> Current(const std::string& path);
  // What the disk would answer to a change of path: kErrorSuccess, or
  // why the file may not be replaced or deleted now. A missing file is no
  // refusal.
  Win32Error Refusal(const std::string& path);

  Win32Error DryDelete(const std::string& path);
  Win32Error DryCreateTemp(const std::string& near_path, std::string* temp_path,
                           std::unique_ptr<WritableFile>* file);
  Win32Error DryReplace(const std::string& target, const std::string& replacement);

  FileSystem& real_;
  Locale& locale_;
  Journal& journal_;
  const bool dry_run_;
  // A run touches few files: plain lists. A deque, whose entries stay
  // where they are as it grows, so that a dry run's writer holds its own;
  // none is ever taken out.
  std::deque<Kept> overlay_;
  std::vector<std::string> temp_files_;  // a real run's temporary files on the disk
  int temp_counter_ = 0;
};

}  // namespace qvn

#endif  // QVN_JOURNAL_JOURNAL_FILE_SYSTEM_H_
