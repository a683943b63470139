#include "posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

namespace qvn {
namespace {

Win32Error Error() { return errno == ENOENT ? kErrorFileNotFound : kErrorAccessDenied; }

class PosixWritableFile : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}
  ~PosixWritableFile() override { close(fd_); }
  Win32Error Write(const char* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = write(fd_, data + done, size - done);
      if (n <= 0) return kErrorDiskFull;
      done += static_cast<size_t>(n);
    }
    return kErrorSuccess;
  }
  Win32Error Flush() override { return fdatasync(fd_) == 0 ? kErrorSuccess : kErrorDiskFull; }

 private:
  int fd_;
};

}  // namespace

Win32Error PosixFileSystem::ReadWholeFile(const std::string& path, std::string* contents) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return Error();
  struct stat st;
  Win32Error result = 0;
  if (fstat(fd, &st) != 0) {
    result = Error();
  } else {
    contents->assign(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < contents->size()) {
      const ssize_t n = read(fd, &(*contents)[done], contents->size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    contents->resize(done);
  }
  close(fd);
  return result;
}

Win32Error PosixFileSystem::ViewWholeFile(const std::string& path,
                                          std::unique_ptr<FileView>* view) {
  return CopyWholeFile(*this, path, view);
}

uint32_t PosixFileSystem::GetFileAttributes(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return kInvalidFileAttributes;
  if (S_ISDIR(st.st_mode)) return kFileAttributeDirectory;
  return (st.st_mode & 0222) ? kFileAttributeArchive : kFileAttributeReadOnly;
}

Win32Error PosixFileSystem::DeleteFile(const std::string& path) {
  return unlink(path.c_str()) == 0 ? kErrorSuccess : Error();
}

Win32Error PosixFileSystem::CheckWritable(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return Error();
  close(fd);
  return 0;
}

Win32Error PosixFileSystem::CreateTempFile(const std::string& near_path, std::string* temp_path,
                                           std::unique_ptr<WritableFile>* file) {
  const size_t slash = near_path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : near_path.substr(0, slash + 1);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path =
        dir + "~qvn" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      file->reset(new PosixWritableFile(fd));
      *temp_path = path;
      return 0;
    }
    if (errno != EEXIST) return Error();
  }
  return kErrorAccessDenied;
}

Win32Error PosixFileSystem::ReplaceFile(const std::string& target, const std::string& replacement) {
  return rename(replacement.c_str(), target.c_str()) == 0 ? 0 : Error();
}

Win32Error PosixFileSystem::OpenToAppend(const std::string& path, bool,
                                         std::unique_ptr<WritableFile>* file) {
  // O_NOFOLLOW: a symbolic link at the last component is refused.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno == ENOENT ? kErrorPathNotFound : kErrorAccessDenied;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    close(fd);
    return kErrorAccessDenied;
  }
  file->reset(new PosixWritableFile(fd));
  return 0;
}

}  // namespace qvn
