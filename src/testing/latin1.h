// Latin-1 as the ANSI code page of the doubles: each byte is the character
// of the same number, and a character beyond it becomes "?", as a code page
// conversion puts its default character.
#ifndef QVN_TESTING_LATIN1_H_
#define QVN_TESTING_LATIN1_H_

#include <string>

namespace qvn {

inline std::u16string Latin1ToUtf16(const std::string& text) {
  std::u16string result;
  result.reserve(text.size());
  for (const char c : text) result += static_cast<char16_t>(static_cast<unsigned char>(c));
  return result;
}

inline std::string Utf16ToLatin1(const std::u16string& text) {
  std::string result;
  result.reserve(text.size());
  for (const char16_t c : text) result += c < 256 ? static_cast<char>(c) : '?';
  return result;
}

}  // namespace qvn

#endif  // QVN_TESTING_LATIN1_H_
