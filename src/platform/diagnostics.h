// What a run tells the people who support installs: the debugger output,
// where a failed run leaves its message, and the system's texts for its
// error codes. An interface so that the logic tests can read both
// (TestSystem); the real one is Win32System.
#ifndef QVN_PLATFORM_DIAGNOSTICS_H_
#define QVN_PLATFORM_DIAGNOSTICS_H_

#include <string>

#include "platform/error_codes.h"

namespace qvn {

class Diagnostics {
 public:
  virtual ~Diagnostics() = default;

  // A line for an attached debugger (OutputDebugStringA); shown to nobody.
  virtual void DebugOutput(const std::string& text) = 0;

  // The system's message text for a Win32 error code, without the line
  // break that ends it; never empty ("GetLastError() = N" when the system
  // has no text for it).
  virtual std::string SystemErrorMessage(Win32Error error) = 0;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_DIAGNOSTICS_H_
