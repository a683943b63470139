#include "base/file_rewrite.h"

#include "base/exceptions.h"
#include "base/text.h"

namespace qvn {
namespace {
constexpr size_t kBufferSize = 64 * 1024;
}  // namespace

TFileRewrite::TFileRewrite(FileSystem& files, const std::string& path)
    : files_(files), path_(path) {
  const auto refuse = [&] { throw EFCreateError(Format("Cannot create file %s", {path_})); };
  // Windows refuses a read-only file by itself; Wine, run as root, would
  // let the tool write one, so the attribute is checked here as well.
  const uint32_t attributes = files_.GetFileAttributes(path_);
  if (attributes != kInvalidFileAttributes) {
    if (attributes & (kFileAttributeReadOnly | kFileAttributeDirectory)) refuse();
    if (files_.CheckWritable(path_) != 0) refuse();
  }
  buffer_.reserve(kBufferSize);  // before the temporary file exists
  if (files_.CreateTempFile(path_, &temp_path_, &file_) != 0 || !file_) refuse();
}

TFileRewrite::~TFileRewrite() {
  if (committed_) return;
  file_.reset();
  if (!temp_path_.empty()) files_.DeleteFile(temp_path_);
}

void TFileRewrite::Write(const char* data, size_t size) {
  if (buffer_.size() + size > kBufferSize) Drain();
  if (size >= kBufferSize) {
    if (file_->Write(data, size) != size) throw EWriteError("Stream write error");
    return;
  }
  buffer_.append(data, size);
}

void TFileRewrite::Drain() {
  if (buffer_.empty()) return;
  if (file_->Write(buffer_.data(), buffer_.size()) != buffer_.size())
    throw EWriteError("Stream write error");
  buffer_.clear();
}

void TFileRewrite::Commit(BeforeReplace* before) {
  Drain();
  if (!file_->Flush()) throw EWriteError("Stream write error");
  file_.reset();
  if (before) before->Run();
  if (files_.ReplaceFile(path_, temp_path_) != 0)
    throw EFCreateError(Format("Cannot create file %s", {path_}));
  committed_ = true;
}

}  // namespace qvn
