// Writes a file anew without ever destroying the one it replaces: the new
// bytes go to a temporary file beside it, which is flushed, closed and then
// put in the old file's place in one step. Until that step the old file is
// untouched; when anything fails the temporary file is removed again.
#ifndef QVN_BASE_FILE_REWRITE_H_
#define QVN_BASE_FILE_REWRITE_H_

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace qvn {

// What a rewrite does once the new bytes are on the disk, right before they
// are put in the old file's place: from that step on a cache built from the
// old file (Windows Help's ".gid") is stale, so it goes first. A run killed
// in between leaves the old file with its cache gone, which is harmless.
class BeforeReplace {
 public:
  virtual void Run() = 0;

 protected:
  ~BeforeReplace() = default;
};

class TFileRewrite {
 public:
  // Refuses, with EFCreateError "Cannot create file %s" and the Win32 code,
  // a file that is read-only or that another program holds open, and a
  // directory that takes no new file; then opens the temporary file.
  TFileRewrite(FileSystem& files, const std::string& path);
  // Removes the temporary file unless Commit put it in place.
  ~TFileRewrite();
  TFileRewrite(const TFileRewrite&) = delete;
  TFileRewrite& operator=(const TFileRewrite&) = delete;

  // Buffered; EWriteError "Stream write error" with the Win32 code when the
  // disk takes fewer bytes.
  void Write(const char* data, size_t size);
  // Writes out the buffer, flushes (EWriteError), closes, runs before (when
  // given), and replaces the file (EFCreateError).
  void Commit(BeforeReplace* before = nullptr);

 private:
  void Drain();
  static void CheckWritten(Win32Error error);

  FileSystem& files_;
  std::string path_;
  std::string temp_path_;
  std::unique_ptr<WritableFile> file_;
  std::string buffer_;
  bool committed_ = false;
};

}  // namespace qvn

#endif  // QVN_BASE_FILE_REWRITE_H_
