// The file system interface over POSIX calls, for the native benchmarks: it
// really reads, writes, flushes and renames files. The sharing rules of
// Windows have no POSIX form and are left out.
#ifndef QVN_BENCH_POSIX_FILE_SYSTEM_H_
#define QVN_BENCH_POSIX_FILE_SYSTEM_H_

#include "platform/file_system.h"

namespace qvn {

class PosixFileSystem : public FileSystem {
 public:
  Win32Error ReadWholeFile(const std::string& path, std::string* contents) override;
  // A copy: the native bench times the edit against a copy of the file.
  Win32Error ViewWholeFile(const std::string& path, std::unique_ptr<FileView>* view) override;
  uint32_t GetFileAttributes(const std::string& path) override;
  // The benchmarks' paths are local and long already.
  uint32_t ProbeAttributes(const std::string& path) override { return GetFileAttributes(path); }
  bool OnLocalDrive(const std::string&) override { return true; }
  std::string LongPathOf(const std::string& path) override { return path; }
  std::string FullPathOf(const std::string& path) override { return path; }
  Win32Error DeleteFile(const std::string& path) override;
  Win32Error CheckWritable(const std::string& path) override;
  Win32Error CreateTempFile(const std::string& near_path, std::string* temp_path,
                            std::unique_ptr<WritableFile>* file) override;
  Win32Error ReplaceFile(const std::string& target, const std::string& replacement) override;
  Win32Error OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                          std::unique_ptr<WritableFile>* file) override;
  // The benchmarks plant no links.
  void RefuseLinksBelow(const std::string&) override {}
  std::unique_ptr<FolderHold> HoldFolder(const std::string&) override { return nullptr; }
  // Every folder of the benchmarks is the run's own.
  FolderDecision DecideFolder(const std::string&) override {
    FolderDecision decision;
    decision.kind = FolderKind::kAdministrators;
    return decision;
  }
  std::string LinkRefusal() override { return std::string(); }
};

}  // namespace qvn

#endif  // QVN_BENCH_POSIX_FILE_SYSTEM_H_
