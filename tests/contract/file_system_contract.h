// The behaviour of the file system interface that the safe rewrite relies
// on, written once and run over both implementations: the in-memory double
// natively and the real file system under Wine.
#ifndef QVN_TESTS_CONTRACT_FILE_SYSTEM_CONTRACT_H_
#define QVN_TESTS_CONTRACT_FILE_SYSTEM_CONTRACT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace qvn {

// How another program holds a file open.
enum class Hold {
  kReadSharingReads,  // reading, others may read: the tool may read, not write
  kReadSharingNone,   // reading, shared with nobody
  kWriteSharingAll,   // writing, others may read and write: no reading either
};

// One implementation with the means to set up and look at a test folder
// from outside the interface.
class FileSystemBackend {
 public:
  virtual ~FileSystemBackend() = default;
  virtual FileSystem& files() = 0;
  // An existing folder that holds no file, without a trailing backslash.
  virtual std::string dir() = 0;
  // Creates or overwrites a file with exactly these bytes.
  virtual void Put(const std::string& path, const std::string& bytes) = 0;
  virtual void SetAttributes(const std::string& path, uint32_t attributes) = 0;
  // Holds path open as another program would, until the result goes away.
  virtual std::shared_ptr<void> HoldOpen(const std::string& path, Hold how) = 0;
  // The files (not folders) in dir().
  virtual int FilesInDir() = 0;
  // Their names, sorted.
  virtual std::vector<std::string> FileNames() = 0;
  // Gives the existing file a second name in the same folder.
  virtual void MakeHardLink(const std::string& link, const std::string& existing) = 0;
  // Makes a folder below dir(), which goes with the backend; its path may
  // be as long as a file path Windows takes.
  virtual void MakeDir(const std::string& path) = 0;
  // Makes link (below dir(), new) a link to the existing folder or file
  // target, as an unelevated user can plant one in his own folders.
  virtual void MakeFolderLink(const std::string& link, const std::string& target) = 0;
  virtual void MakeFileLink(const std::string& link, const std::string& target) = 0;
  // Makes a file of size bytes, zeros alone, that takes no room (a sparse
  // one, as a user can make in his own folders at no cost).
  virtual void PutSparse(const std::string& path, uint64_t size) = 0;
  // The 8.3 form of the existing path, as the system gives it to whoever
  // asks for it (an IDE's RootDir written by an old installer).
  virtual std::string ShortPathOf(const std::string& path) = 0;
  // Whether paths are in code page 932, where the second byte of a
  // character can be that of a backslash.
  virtual bool DoubleByte() = 0;
  // A dry run in front: it makes no temporary file on the disk and
  // deletes nothing there, so what a rewrite leaves on the disk is not its
  // to show.
  virtual bool DryRun() { return false; }
};

// Makes a backend with an empty dir(); the folder goes with the backend.
using FileSystemBackendFactory = std::unique_ptr<FileSystemBackend> (*)();

class FileSystemContractTest : public ::testing::TestWithParam<FileSystemBackendFactory> {
 protected:
  void SetUp() override {
    backend_ = GetParam()();
    target_ = backend_->dir() + "\\delphi5.ohl";
    backend_->Put(target_, "old\r\n");
  }
  void TearDown() override { backend_.reset(); }

  std::string Bytes(const std::string& path) {
    std::string bytes;
    return backend_->files().ReadWholeFile(path, &bytes) == 0 ? bytes : "<unreadable>";
  }
  // A rewrite of the target through the tool's own text file class.
  void SaveNew();

  std::unique_ptr<FileSystemBackend> backend_;
  std::string target_;
};

}  // namespace qvn

#endif  // QVN_TESTS_CONTRACT_FILE_SYSTEM_CONTRACT_H_
