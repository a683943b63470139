// A writable file whose bytes go to a text in memory: the log file of the
// tests.
#ifndef QVN_TESTING_STRING_FILE_H_
#define QVN_TESTING_STRING_FILE_H_

#include <cstddef>
#include <string>

#include "platform/file_system.h"

namespace qvn {

class StringFile : public WritableFile {
 public:
  // bytes must outlive the file.
  explicit StringFile(std::string* bytes) : bytes_(bytes) {}
  Win32Error Write(const char* data, size_t size) override {
    bytes_->append(data, size);
    return kErrorSuccess;
  }
  Win32Error Flush() override { return kErrorSuccess; }

 private:
  std::string* bytes_;
};

}  // namespace qvn

#endif  // QVN_TESTING_STRING_FILE_H_
