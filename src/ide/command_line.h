// Splitting of the process's command line into arguments.
#ifndef QVN_IDE_COMMAND_LINE_H_
#define QVN_IDE_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace qvn {

class Process;

// The tokens of a command line, the program's own name first. Characters 1
// to 32 separate tokens; a pair of double quotes where a token would start
// is skipped; inside a token double quotes open and close quoted stretches
// and are dropped; a backslash is ordinary. The list ends before the first
// empty token.
std::vector<std::string> SplitCommandLine(const std::string& command_line);

// Argument n (1 is the token after the program's name), or an empty text
// when there are fewer arguments.
std::string ParamStr(const std::string& command_line, int n);
std::string ParamStr(Process& process, int n);

}  // namespace qvn

#endif  // QVN_IDE_COMMAND_LINE_H_
