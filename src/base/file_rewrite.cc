#include "base/file_rewrite.h"

#include "base/exceptions.h"
#include "base/text.h"

namespace qvn {
namespace {
constexpr size_t kBufferSize = 64 * 1024;
}  // namespace

TFileRewrite::TFileRewrite(FileSystem& files, const std::string& path)
    : files_(files), path_(path) {
  const auto refuse = [&](Win32Error error) {
    throw EFCreateError(Format("Cannot create file %s", {path_}), error, std::string(),
                        LinkCheckWords(files_, error));
  };
  // Windows refuses a read-only file by itself; Wine, run as root, would
  // let the tool write one, so the attribute is checked here as well.
  const uint32_t attributes = files_.GetFileAttributes(path_);
  if (attributes != kInvalidFileAttributes) {
    if (attributes & (kFileAttributeReadOnly | kFileAttributeDirectory)) refuse(kErrorAccessDenied);
    const Win32Error writable = files_.CheckWritable(path_);
    if (writable != kErrorSuccess) refuse(writable);
  }
  buffer_.reserve(kBufferSize);  // before the temporary file exists
  const Win32Error created = files_.CreateTempFile(path_, &temp_path_, &file_);
  if (created != kErrorSuccess) refuse(created);
}

TFileRewrite::~TFileRewrite() {
  if (committed_) return;
  file_.reset();
  if (!temp_path_.empty()) files_.DeleteFile(temp_path_);
}

void TFileRewrite::Write(const char* data, size_t size) {
  if (buffer_.size() + size > kBufferSize) Drain();
  if (size >= kBufferSize) {
    CheckWritten(file_->Write(data, size));
    return;
  }
  buffer_.append(data, size);
}

void TFileRewrite::Drain() {
  if (buffer_.empty()) return;
  CheckWritten(file_->Write(buffer_.data(), buffer_.size()));
  buffer_.clear();
}

void TFileRewrite::CheckWritten(Win32Error error) {
  if (error != kErrorSuccess) throw EWriteError("Stream write error", error);
}

void TFileRewrite::Commit(BeforeReplace* before) {
  Drain();
  CheckWritten(file_->Flush());
  file_.reset();
  if (before) before->Run();
  const Win32Error replaced = files_.ReplaceFile(path_, temp_path_);
  if (replaced != kErrorSuccess)
    throw EFCreateError(Format("Cannot create file %s", {path_}), replaced, std::string(),
                        LinkCheckWords(files_, replaced));
  committed_ = true;
}

}  // namespace qvn
