// Reading back the change log that a run writes, for the tests of the
// journal and of the run.
#ifndef QVN_TESTING_LOG_LINES_H_
#define QVN_TESTING_LOG_LINES_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvn {

// The lines of a log, without their CR LF.
inline std::vector<std::string> LogLines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find("\r\n", start);
    EXPECT_NE(std::string::npos, end) << "a line without its CR LF";
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The change lines alone.
inline std::vector<std::string> Changes(const std::string& bytes) {
  std::vector<std::string> changes;
  for (const std::string& line : LogLines(bytes))
    if (line.compare(0, 2, "  ") == 0 && line.compare(0, 9, "  error: ") != 0 &&
        line.compare(0, 11, "  warning: ") != 0)
      changes.push_back(line.substr(2));
  return changes;
}

// The warnings alone, without their "  warning: ".
inline std::vector<std::string> Warnings(const std::string& bytes) {
  std::vector<std::string> warnings;
  for (const std::string& line : LogLines(bytes))
    if (line.compare(0, 11, "  warning: ") == 0) warnings.push_back(line.substr(11));
  return warnings;
}

}  // namespace qvn

#endif  // QVN_TESTING_LOG_LINES_H_
