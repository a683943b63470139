// Locales whose comparison differs from TestLocale's as the system's may,
// for the tests of what the help text's byte shortcuts leave to the locale.
#ifndef QVN_TESTING_TEST_LOCALES_H_
#define QVN_TESTING_TEST_LOCALES_H_

#include <algorithm>
#include <string>
#include <vector>

#include "testing/test_platform.h"

namespace qvn {

// Ignores the control character 0x01, CR and LF, and takes the sharp s
// (0xDF) for "ss", so that lines whose bytes and lengths differ compare
// equal, also to a text that runs over a line end. Letters fold as
// TestLocale folds them.
class IgnoringLocale : public TestLocale {
 public:
  int AnsiCompareText(const std::string& a, const std::string& b) override {
    return TestLocale::AnsiCompareText(Strip(a), Strip(b));
  }

 private:
  static std::string Strip(const std::string& s) {
    std::string stripped;
    for (char c : s) {
      if (c == '\xDF')
        stripped += "ss";
      else if (c != '\x01' && c != '\r' && c != '\n')
        stripped += c;
    }
    return stripped;
  }
};

// Tells letter case apart, as Turkish does for i and I, and ignores the
// control character 0x01: whatever the bytes leave open must come from it.
// Keeps the first text of each comparison it is asked for.
class StrictLocale : public TestLocale {
 public:
  int AnsiCompareText(const std::string& a, const std::string& b) override {
    asked.push_back(a);
    return Strip(a).compare(Strip(b));
  }
  std::vector<std::string> asked;

 private:
  static std::string Strip(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\x01'), s.end());
    return s;
  }
};

}  // namespace qvn

#endif  // QVN_TESTING_TEST_LOCALES_H_
