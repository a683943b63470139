// Where a step puts a finding that leaves the run as it is (an IDE that is
// running, an import that the IDE will not find), for the people who
// support installs. A sink apart from the debugger output, so that a run
// that keeps a change log can put its own in front, which logs each one as
// well (JournalWarnings), and no step can tell the difference.
#ifndef QVN_PLATFORM_WARNING_SINK_H_
#define QVN_PLATFORM_WARNING_SINK_H_

#include <string>

#include "platform/diagnostics.h"

namespace qvn {

class WarningSink {
 public:
  virtual ~WarningSink() = default;
  virtual void Warn(const std::string& message) = 0;
};

// The sink of every run: the debugger output gets "qvnSetup: " and the
// message.
class DebuggerWarnings : public WarningSink {
 public:
  explicit DebuggerWarnings(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}
  void Warn(const std::string& message) override {
    diagnostics_.DebugOutput("qvnSetup: " + message);
  }

 private:
  Diagnostics& diagnostics_;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_WARNING_SINK_H_
