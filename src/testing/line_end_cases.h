// Texts cut into lines at every kind of line end, as the help files are:
// CR LF, CR and LF each end a line, LF CR ends two, a NUL ends the text,
// nothing is trimmed. The tool's edit and the list model it is held to
// split by this one table.
#ifndef QVN_TESTING_LINE_END_CASES_H_
#define QVN_TESTING_LINE_END_CASES_H_

#include <string>
#include <vector>

namespace qvn {

struct LineEndCase {
  std::string bytes;
  std::vector<std::string> lines;
};

inline std::vector<LineEndCase> LineEndCases() {
  using namespace std::string_literals;
  return {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR ends two lines
      {"a\r\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {" a \t\r\n", {" a \t"}},                        // nothing trimmed
      {"\xE4\xF6\xFC\x81\r\n", {"\xE4\xF6\xFC\x81"}},  // bytes as they are
      {"a\r\nb\0c\r\nd"s, {"a", "b"}},                 // the text ends at a NUL
      {"\0a"s, {}},
      {"a\r\0\nb"s, {"a"}},
      // A CR and its LF in two of the walks' steps of 16 bytes.
      {std::string(20, 'x') + "\r" + "\n" + std::string(20, 'y'),
       {std::string(20, 'x'), std::string(20, 'y')}},
      {std::string(15, 'x') + "\r\n" + std::string(15, 'y') + "\r" + "\r\n",
       {std::string(15, 'x'), std::string(15, 'y'), ""}},
  };
}

}  // namespace qvn

#endif  // QVN_TESTING_LINE_END_CASES_H_
