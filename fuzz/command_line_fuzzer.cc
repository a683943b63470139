// Any command line: the splitting ends, and its tokens and ParamStr obey
// the rules the tool relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ide/command_line.h"
#include "testing/test_platform.h"

namespace {

bool IsSeparator(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> tokens = qvn::SplitCommandLine(line);
  const std::string text = line.substr(0, line.find('\0'));

  // No token is empty, none holds a quote or a NUL, and together they are
  // never longer than the text they came from.
  size_t total = 0;
  bool any_separator = false;
  for (const std::string& t : tokens) {
    Check(!t.empty());
    Check(t.find('"') == std::string::npos);
    Check(t.find('\0') == std::string::npos);
    for (char c : t) any_separator |= IsSeparator(c);
    total += t.size();
  }
  Check(total <= text.size());
  // A separator inside a token is possible only within a quoted stretch.
  if (any_separator) Check(text.find('"') != std::string::npos);
  // A line without quotes splits exactly at runs of separators.
  if (text.find('"') == std::string::npos) {
    std::vector<std::string> plain;
    std::string current;
    for (char c : text) {
      if (IsSeparator(c)) {
        if (!current.empty()) plain.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    if (!current.empty()) plain.push_back(current);
    Check(plain == tokens);
  }
  // Bytes after the first NUL change nothing.
  Check(qvn::SplitCommandLine(text) == tokens);
  // Every token's bytes, in order, are a subsequence of the text.
  size_t at = 0;
  for (const std::string& t : tokens) {
    for (char c : t) {
      at = text.find(c, at);
      Check(at != std::string::npos);
      ++at;
    }
  }

  // Quoting every token and joining them with spaces gives the list back;
  // tokens without separators come back unquoted too.
  std::string quoted, bare;
  for (const std::string& t : tokens) {
    quoted += "\"" + t + "\" ";
    bare += t + "\t";
  }
  Check(qvn::SplitCommandLine(quoted) == tokens);
  if (!any_separator) Check(qvn::SplitCommandLine(bare) == tokens);

  // ParamStr, over the line as the platform hands it, agrees with the list.
  qvn::TestSystem system;
  system.command_line = line;
  // The tool asks for 1 to 3; the ends of the list are checked as well.
  const int last = static_cast<int>(tokens.size()) - 1;
  for (int n : {-1, 0, 1, 2, 3, 4, last, last + 1, last + 2}) {
    const std::string want = n >= 1 && static_cast<size_t>(n) < tokens.size() ? tokens[n] : "";
    Check(qvn::ParamStr(system, n) == want);
    Check(qvn::ParamStr(line, n) == want);
  }
  return 0;
}
