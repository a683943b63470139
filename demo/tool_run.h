// Runs qvnSetup.exe the way an installer does, with an exact command line,
// and listens as its debugger: the tool prints nothing, and the debugger
// output is where a failed run leaves its one message.
#ifndef QVN_DEMO_TOOL_RUN_H_
#define QVN_DEMO_TOOL_RUN_H_

#include <string>
#include <vector>

namespace demo {

struct ToolRun {
  bool started = false;
  unsigned long startError = 0;  // GetLastError of a failed start
  bool finished = false;         // false: it hung and was ended
  unsigned long exitCode = 0;
  std::vector<std::string> debugOutput;
};

ToolRun RunTool(const std::string& exe, const std::string& commandLine);

}  // namespace demo

#endif  // QVN_DEMO_TOOL_RUN_H_
