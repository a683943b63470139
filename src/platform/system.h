// The process's own surroundings: its command line, the beep, and the
// debugger output where a failed run leaves its message.
#ifndef QVN_PLATFORM_SYSTEM_H_
#define QVN_PLATFORM_SYSTEM_H_

#include <string>

namespace qvn {

class System {
 public:
  virtual ~System() = default;

  // The raw command line of the process, up to its first NUL.
  virtual std::string CommandLine() = 0;

  // The default system beep (MessageBeep(0)).
  virtual void MessageBeep() = 0;

  // A line for an attached debugger (OutputDebugStringA); shown to nobody.
  virtual void DebugOutput(const std::string& text) = 0;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_SYSTEM_H_
