#include "platform/test_platform.h"

namespace qvn {

std::string TestLocale::AnsiUpperCase(const std::string& s) {
  std::string result = s;
  for (char& c : result) {
    unsigned char u = static_cast<unsigned char>(c);
    // a-z, and the Latin-1 lower-case letters except the division sign.
    if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7))
      c = static_cast<char>(u - 0x20);
  }
  return result;
}

int TestLocale::AnsiCompareText(const std::string& a, const std::string& b) {
  return AnsiUpperCase(a).compare(AnsiUpperCase(b));
}

}  // namespace qvn
