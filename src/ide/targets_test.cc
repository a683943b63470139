#include "ide/targets.h"

#include <gtest/gtest.h>

namespace qvn {
namespace {

TEST(TargetsTest, KeysAndHelpBaseNamesOfEveryTarget) {
  struct Row {
    const char* key;
    const char* help;
  };
  const Row rows[kTargetCount] = {
      {"Software\\Borland\\Delphi\\4.0", "delphi4"},
      {"Software\\Borland\\Delphi\\5.0", "delphi5"},
      {"Software\\Borland\\Delphi\\6.0", "delphi6"},
      {"Software\\Borland\\C++Builder\\4.0", "bcb4"},
      {"Software\\Borland\\C++Builder\\5.0", "bcb5"},
  };
  for (uint8_t i = 0; i < kTargetCount; ++i) {
    SCOPED_TRACE(static_cast<int>(i));
    EXPECT_EQ(rows[i].key, IdeRegistryKey(i));
    EXPECT_EQ(rows[i].help, IdeHelpBaseName(i));
    EXPECT_EQ("qvn.bpl", PackageFileName(i));
  }
}

TEST(TargetsTest, KeySuffixesAppendToAKeyWithoutTrailingBackslash) {
  EXPECT_EQ("Software\\Borland\\Delphi\\5.0\\Known Packages", IdeRegistryKey(1) + KnownPackagesKey);
  EXPECT_EQ("Software\\Borland\\C++Builder\\5.0\\Library", IdeRegistryKey(4) + LibraryKey);
}

}  // namespace
}  // namespace qvn
