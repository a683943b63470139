#include "ide/command_line.h"

#include "platform/process.h"

namespace qvn {
namespace {

bool IsSeparator(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& command_line) {
  // The command line ends at its first NUL.
  const std::string line = command_line.substr(0, command_line.find('\0'));
  std::vector<std::string> tokens;
  size_t i = 0;
  for (;;) {
    // Skip separators and pairs of quotes where a token would start.
    for (;;) {
      while (i < line.size() && IsSeparator(line[i])) ++i;
      if (i + 1 < line.size() && line[i] == '"' && line[i + 1] == '"')
        i += 2;
      else
        break;
    }
    std::string token;
    while (i < line.size() && !IsSeparator(line[i])) {
      if (line[i] == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') token += line[i++];
        if (i < line.size()) ++i;  // the closing quote
      } else {
        token += line[i++];
      }
    }
    if (token.empty()) break;
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::string ParamStr(const std::string& command_line, int n) {
  std::vector<std::string> tokens = SplitCommandLine(command_line);
  return n >= 1 && static_cast<size_t>(n) < tokens.size() ? tokens[n] : std::string();
}

std::string ParamStr(Process& process, int n) { return ParamStr(process.CommandLine(), n); }

}  // namespace qvn
