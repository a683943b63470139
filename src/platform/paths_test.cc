// The path helpers that the logic, the doubles and the Win32 layer share,
// in a single-byte code page and in 932, where the second byte of a
// character can be that of a backslash ("表" is 0x95 0x5C).
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_platform.h"

namespace qvn {
namespace {

struct PathCase {
  const char* what;
  bool double_byte;
  std::string path, directory, folder;
};

TEST(PathsTest, DirectoryAndFolderOfAPathByItsCharacters) {
  const PathCase cases[] = {
      {"a file in a folder", false, "C:\\D5\\Bin\\x.bpl", "C:\\D5\\Bin\\", "C:\\D5\\Bin"},
      {"a folder with its backslash", false, "C:\\D5\\", "C:\\D5\\", "C:\\D5"},
      {"a volume's root", false, "C:\\", "C:\\", "C:"},
      {"a forward slash ends a directory, not a folder", false, "C:\\D5/x.bpl", "C:\\D5/", "C:"},
      {"no separator", false, "x.bpl", "", ""},
      {"an empty path", false, "", "", ""},
      {"a UNC path", false, "\\\\server\\share\\x", "\\\\server\\share\\", "\\\\server\\share"},
      {"0x5C as a second byte is no separator on 932", true, "C:\\\x95\x5c", "C:\\", "C:"},
      {"a folder named by it", true, "C:\\\x95\x5c\\x", "C:\\\x95\x5c\\", "C:\\\x95\x5c"},
      {"on 1252 the same bytes are two characters", false, "C:\\\x95\x5c", "C:\\\x95\x5c",
       "C:\\\x95"},
      {"a lead byte at the end stands alone", true, "C:\\a\x95", "C:\\", "C:"},
  };
  for (const PathCase& c : cases) {
    TestLocale locale;
    locale.double_byte = c.double_byte;
    EXPECT_EQ(c.directory, DirectoryOf(locale, c.path)) << c.what;
    EXPECT_EQ(c.folder, FolderOf(locale, c.path)) << c.what;
  }
}

TEST(PathsTest, OneBackslashBetweenFolderAndName) {
  TestLocale locale;
  EXPECT_EQ("C:\\D5\\Bin", JoinPath(locale, "C:\\D5", "Bin"));
  EXPECT_EQ("C:\\Bin", JoinPath(locale, "C:\\", "Bin"));
  EXPECT_EQ("\\Bin", JoinPath(locale, "", "Bin"));
  // C:\表 ends in the byte of a backslash on code page 932, but not in one.
  locale.double_byte = true;
  EXPECT_EQ("C:\\\x95\x5c\\Bin", JoinPath(locale, "C:\\\x95\x5c", "Bin"));
  EXPECT_EQ("C:\\\x95\x5c\\Bin", JoinPath(locale, "C:\\\x95\x5c\\", "Bin"));
}

TEST(PathsTest, TheVolumeRootOfAFullPath) {
  const struct {
    const char* path;
    const char* root;
  } cases[] = {
      {"C:\\D5\\Help", "C:"},
      {"C:\\", "C:"},
      {"C:", ""},
      {"C:D5", ""},
      {"\\\\server\\share\\D5", "\\\\server\\share"},
      {"\\\\server\\share", ""},
      {"\\\\server", ""},
      {"D5\\Help", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.root, VolumeRootOf(c.path)) << c.path;
}

TEST(PathsTest, AFolderWithoutItsEndSlash) {
  const auto single_byte = [](char) { return false; };
  const auto cp932 = [](char byte) {
    const unsigned char u = static_cast<unsigned char>(byte);
    return (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC);
  };
  EXPECT_EQ("C:\\X", WithoutEndSlash("C:\\X\\", single_byte));
  EXPECT_EQ("C:\\X", WithoutEndSlash("C:\\X", single_byte));
  EXPECT_EQ("C:\\", WithoutEndSlash("C:\\", single_byte));
  // Its last byte is the second of "表", no separator.
  EXPECT_EQ("C:\\\x95\x5c", WithoutEndSlash("C:\\\x95\x5c", cp932));
  EXPECT_EQ("C:\\\x95", WithoutEndSlash("C:\\\x95\x5c", single_byte));
}

TEST(PathsTest, PathsAreOneBlindToTheCaseOfAsciiLettersAlone) {
  EXPECT_TRUE(SameAsciiBlind("C:\\Delphi5\\Help", "c:\\DELPHI5\\help"));
  EXPECT_FALSE(SameAsciiBlind("C:\\D5", "C:\\D5\\"));
  // Latin-1 letters keep their case: a path that differs there may be
  // another folder, and is checked as one.
  EXPECT_FALSE(SameAsciiBlind("C:\\\xe9", "C:\\\xc9"));
  EXPECT_FALSE(SameAsciiBlind("C:\\[", "C:\\{"));
}

}  // namespace
}  // namespace qvn
