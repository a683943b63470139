// The names a temporary file takes beside its target: the rule that the
// Win32 layer and the doubles share (the contract suite holds each file
// system to it).
#include "platform/temp_file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qvn {
namespace {

bool SingleByte(char) { return false; }
bool Cp932(char byte) {
  const unsigned char u = static_cast<unsigned char>(byte);
  return (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC);
}

// The ten names "~a" to "~j" before rest.
std::vector<std::string> Names(const std::string& rest) {
  std::vector<std::string> names;
  for (char letter = 'a'; letter <= 'j'; ++letter)
    names.push_back(std::string("~") + letter + rest);
  return names;
}
// Names(rest) without the one at index.
std::vector<std::string> NamesBut(const std::string& rest, size_t index) {
  std::vector<std::string> names = Names(rest);
  names.erase(names.begin() + static_cast<std::ptrdiff_t>(index));
  return names;
}

TEST(TempFileNamesTest, TheNamesOfTheRule) {
  const struct {
    const char* what;
    bool double_byte;
    std::string name;
    std::vector<std::string> names;
  } cases[] = {
      {"the first two characters give way", false, "qvn.cnt", Names("n.cnt")},
      {"a name of two characters", false, "ab", Names("")},
      {"a name of one character has none", false, "a", {}},
      {"an empty name has none", false, "", {}},
      {"never the name itself", false, "~cqvn", NamesBut("qvn", 2)},
      {"nor the name in another case of ASCII letters", false, "~Cqvn", NamesBut("qvn", 2)},
      {"a Latin-1 letter is another character", false, "\xe9\xe9x", Names("x")},
      {"a double-byte character goes whole", true, "\x95\x5cx.hlp", Names("x.hlp")},
      {"with the one byte after it", true, "\x95\x5c\x95\x5c.hlp", Names("\x95\x5c.hlp")},
      {"a byte then a double-byte character", true, "a\x95\x5cx", Names("x")},
      {"one double-byte character is a name of two bytes", true, "\x95\x5c", Names("")},
      {"a lead byte at the end is a character", true, "a\x95", Names("")},
      {"the same bytes on 1252", false, "\x95\x5cx.hlp", Names("x.hlp")},
      {"the earlier versions' names are left to their owners", false, "~1qvn", Names("qvn")},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> names =
        c.double_byte ? TempFileNames(c.name, Cp932) : TempFileNames(c.name, SingleByte);
    EXPECT_EQ(c.names, names) << c.what;
  }
}

TEST(TempFileNamesTest, NoNameIsLongerThanTheTargetsOwn) {
  for (const std::string name : {"ab", "abc", "qvn.cnt", "\x95\x5cx", "a\x95\x5c"}) {
    for (const std::string& temp : TempFileNames(name, Cp932)) {
      EXPECT_LE(temp.size(), name.size()) << name << " " << temp;
      EXPECT_NE(name, temp);
    }
  }
}

}  // namespace
}  // namespace qvn
