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
  // Writes out the buffer, flushes (EWriteError), closes, and replaces the
  // file (EFCreateError).
  void Commit();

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
