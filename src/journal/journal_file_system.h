// The file system as the run sees it through the journal: every file put
// in place or deleted is recorded, a rewrite with the lines it added and
// removed. In a dry run nothing reaches the disk, not even the temporary
// file of a rewrite: it is kept in memory, the replace takes its bytes
// into an overlay of whole files, and later reads, attribute queries and
// deletes of that file answer from the overlay.
#ifndef QVN_JOURNAL_JOURNAL_FILE_SYSTEM_H_
#define QVN_JOURNAL_JOURNAL_FILE_SYSTEM_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "platform/file_system.h"
#include "platform/locale.h"

namespace qvn {

class JournalFileSystem : public FileSystem {
 public:
  JournalFileSystem(FileSystem& real, Locale& locale, Journal& journal, bool dry_run);
  ~JournalFileSystem() override;

  Win32Error ReadWholeFile(const std::string& path, std::string* contents) override;
  uint32_t GetFileAttributes(const std::string& path) override;
  Win32Error DeleteFile(const std::string& path) override;
  Win32Error CheckWritable(const std::string& path) override;
  Win32Error CreateTempFile(const std::string& near_path, std::string* temp_path,
                            std::unique_ptr<WritableFile>* file) override;
  Win32Error ReplaceFile(const std::string& target, const std::string& replacement) override;
  Win32Error OpenToAppend(const std::string& path, std::unique_ptr<WritableFile>* file) override;

 private:
  // A file as the dry run left it: its bytes, or deleted when empty.
  struct Overlay {
    std::string id;  // the path upper-cased: paths match without regard to case
    std::optional<std::string> contents;
    bool existed = false;  // the real file was there before the run
  };
  // A temporary file of this run; in a dry run with its bytes. The bytes
  // live on the heap, where the writer's pointer stays good while the list
  // grows; the writer is closed before the file is put in place or deleted.
  struct TempFile {
    std::string path;
    std::unique_ptr<std::string> bytes;
  };

  Overlay* Find(const std::string& path);
  Overlay& Entry(const std::string& path);  // found, or added
  // Takes the temporary file out of the list; false when it is none of ours.
  bool TakeTemp(const std::string& path, std::unique_ptr<std::string>* bytes);
  // The bytes of path as the run sees them now; nullopt when it is missing.
  std::optional<std::string> Current(const std::string& path);

  FileSystem& real_;
  Locale& locale_;
  Journal& journal_;
  const bool dry_run_;
  // A run touches few files: plain lists.
  std::vector<Overlay> overlay_;
  std::vector<TempFile> temp_files_;
  int temp_counter_ = 0;
};

}  // namespace qvn

#endif  // QVN_JOURNAL_JOURNAL_FILE_SYSTEM_H_
