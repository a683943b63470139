// The bytes of a whole file as read, held for as long as they are needed
// (FileSystem::ViewWholeFile): the file's own pages where the system maps
// them, which costs no copy, else a copy.
#ifndef QVN_PLATFORM_FILE_VIEW_H_
#define QVN_PLATFORM_FILE_VIEW_H_

#include <string>
#include <string_view>
#include <utility>

namespace qvn {

class FileView {
 public:
  virtual ~FileView() = default;
  virtual std::string_view bytes() const = 0;
};

// A copy, where a model maps nothing or the file's pages cannot be mapped.
class CopiedFileView : public FileView {
 public:
  explicit CopiedFileView(std::string copy) : copy_(std::move(copy)) {}
  std::string_view bytes() const override { return copy_; }

 private:
  std::string copy_;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_FILE_VIEW_H_
