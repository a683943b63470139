// Owns an open registry key and closes it on every path.
#ifndef QVN_TESTS_WINE_TOOLKIT_SCOPED_KEY_H_
#define QVN_TESTS_WINE_TOOLKIT_SCOPED_KEY_H_

#include "platform/win32/windows.h"

namespace qvn {
namespace toolkit {

class ScopedKey {
 public:
  ScopedKey() = default;
  ~ScopedKey() {
    if (key_) RegCloseKey(key_);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;

  HKEY* out() { return &key_; }  // for the Reg...A call that opens it
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace toolkit
}  // namespace qvn

#endif  // QVN_TESTS_WINE_TOOLKIT_SCOPED_KEY_H_
