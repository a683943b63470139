// How the toolkit reports a failure of its own: a std::runtime_error that
// names what failed and the Win32 error code.
#ifndef QVN_TESTS_WINE_TOOLKIT_FAILURE_H_
#define QVN_TESTS_WINE_TOOLKIT_FAILURE_H_

#include <stdexcept>
#include <string>

#include "platform/win32/windows.h"

namespace qvn {
namespace toolkit {

[[noreturn]] inline void Fail(const std::string& what, DWORD error) {
  throw std::runtime_error(what + " (error " + std::to_string(error) + ")");
}

}  // namespace toolkit
}  // namespace qvn

#endif  // QVN_TESTS_WINE_TOOLKIT_FAILURE_H_
