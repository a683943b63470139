#include "ide/targets.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

// Everything the tool derives from a target index, target by target: the
// one place that says what each IDE is.
TEST(IdeNamesTest, EachTargetsNameAndProgram) {
  const char* names[] = {"Delphi 4", "Delphi 5", "Delphi 6", "C++Builder 4", "C++Builder 5"};
  const char* programs[] = {"delphi32.exe", "delphi32.exe", "delphi32.exe", "bcb.exe", "bcb.exe"};
  for (uint8_t i = 0; i < kTargetCount; ++i) {
    EXPECT_EQ(names[i], IdeName(i));
    EXPECT_EQ(programs[i], IdeProgramName(i));
  }
}

TEST(TargetsTest, WhatEachTargetIs) {
  struct Row {
    const char* code;
    const char* key;
    const char* help;
    const char* macro;
    IdeHelpFiles files;
    const char* include;  // for the help base path C:\H\<help base name>
  };
  const Row rows[kTargetCount] = {
      {"D4",
       "Software\\Borland\\Delphi\\4.0",
       "delphi4",
       "$(DELPHI)",
       {".cnt", ".cnt", ".cfg"},
       "C:\\H\\delphi4.cfg"},
      {"D5",
       "Software\\Borland\\Delphi\\5.0",
       "delphi5",
       "$(DELPHI)",
       {".ohc", ".ohi", ".ohl"},
       "delphi5.ohl"},
      {"D6",
       "Software\\Borland\\Delphi\\6.0",
       "delphi6",
       "$(DELPHI)",
       {".ohc", ".ohi", ".ohl"},
       "delphi6.ohl"},
      {"C4",
       "Software\\Borland\\C++Builder\\4.0",
       "bcb4",
       "$(BCB)",
       {".ohc", ".ohi", ".ohl"},
       "bcb4.ohl"},
      {"C5",
       "Software\\Borland\\C++Builder\\5.0",
       "bcb5",
       "$(BCB)",
       {".ohc", ".ohi", ".ohl"},
       "bcb5.ohl"},
  };
  for (uint8_t i = 0; i < kTargetCount; ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.code);
    EXPECT_EQ(row.code, IdeTargetCode(i));
    EXPECT_EQ(row.key, IdeRegistryKey(i));
    EXPECT_EQ(row.help, IdeHelpBaseName(i));
    EXPECT_EQ("qvn.bpl", PackageFileName(i));
    EXPECT_EQ(row.macro, IdeRootMacro(i));
    const IdeHelpFiles files = IdeHelpFilesOf(i);
    EXPECT_STREQ(row.files.contents, files.contents);
    EXPECT_STREQ(row.files.index, files.index);
    EXPECT_STREQ(row.files.link, files.link);
    EXPECT_EQ(row.include, IdeIncludeTarget(i, std::string("C:\\H\\") + row.help));
  }
}

TEST(TargetsTest, KeySuffixesAppendToAKeyWithoutTrailingBackslash) {
  EXPECT_EQ("Software\\Borland\\Delphi\\5.0\\Known Packages", IdeRegistryKey(1) + KnownPackagesKey);
  EXPECT_EQ("Software\\Borland\\C++Builder\\5.0\\Library", IdeRegistryKey(4) + LibraryKey);
}

}  // namespace
}  // namespace qvn
