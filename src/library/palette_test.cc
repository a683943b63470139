/*
 * Runs RemovePalettePage against an in-memory registry and checks which values are left. The
 * fixture sets run state 2 before each test, which makes the Delphi 6 palette key the target. The
 * tests then store values or make the key fail, call the function and read the registry back.
 */
#include "library/palette.h"

#include <gtest/gtest.h>

#include "ide/run_state.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

constexpr RootKey kHkcu = RootKey::kCurrentUser;
const char kD6Palette[] = "Software\\Borland\\Delphi\\6.0\\Palette";

std::vector<std::string> Names(const std::vector<MemoryRegistry::Value>& values) {
  std::vector<std::string> names;
  for (const auto& v : values) names.push_back(v.name);
  return names;
}

class RemovePalettePageTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRunState(test_.system, 2); }
  TestPlatform test_;
};

TEST_F(RemovePalettePageTest, DeletesEveryValueNamingTheProduct) {
  // "Quorvan" is one letter short of the product's name, so it must stay, while "MyQuorvaneTools"
  // goes because a match may start anywhere.
  for (const char* name : {"Quorvane", "quorvane", "Quorvane Extra", "MyQuorvaneTools", "Standard",
                           "Quorvan", "Samples"})
    test_.registry.PutString(kHkcu, kD6Palette, name, "TQvnGrid;TQvnEdit");
  test_.registry.CreateKey(kHkcu, std::string(kD6Palette) + "\\Quorvane");
  RemovePalettePage(test_.platform());
  EXPECT_EQ(std::vector<std::string>({"Quorvan", "Samples", "Standard"}),
            Names(test_.registry.Values(kHkcu, kD6Palette)));
  // Only values are looked at.
  EXPECT_TRUE(test_.registry.KeyExists(kHkcu, std::string(kD6Palette) + "\\Quorvane"));
  EXPECT_EQ(0, test_.registry.open_keys());
}

TEST_F(RemovePalettePageTest, AKeyThatDoesNotOpenOrFailsDeletesRaisesNothing) {
  RemovePalettePage(test_.platform());  // missing
  EXPECT_FALSE(test_.registry.KeyExists(kHkcu, kD6Palette));

  test_.registry.PutString(kHkcu, kD6Palette, "Quorvane", "TQvnGrid");
  // The open itself fails here, so the deletion loop is never reached.
  test_.registry.DenyFullAccess(kHkcu, kD6Palette);
  RemovePalettePage(test_.platform());
  EXPECT_NE(nullptr, test_.registry.Get(kHkcu, kD6Palette, "Quorvane"));

  const char kC5Palette[] = "Software\\Borland\\C++Builder\\5.0\\Palette";
  test_.registry.PutString(kHkcu, kC5Palette, "Quorvane", "TQvnGrid");
  // Here the key opens and the name matches, but the deletion fails.
  test_.registry.FailWrites(kHkcu, kC5Palette);
  // The target is looked up during the call, so the switch must come first.
  SetRunState(test_.system, 4);
  RemovePalettePage(test_.platform());
  EXPECT_NE(nullptr, test_.registry.Get(kHkcu, kC5Palette, "Quorvane"));
  EXPECT_EQ(0, test_.registry.open_keys());
}

}  // namespace
}  // namespace qvn
