// What only the real file system shows of a held folder (the contract suite
// holds its answers to those without the hold): the folders held cannot be
// renamed or swapped until the hold goes, and nothing is held outside a
// refused root. Under Wine, which keeps the sharing of folders open as
// Windows does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace {

class HeldFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
    dir_ = std::string(temp) + "qvn_held_test";
    TearDown();
    for (const std::string& folder : {dir_, User(), Help()})
      ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  }
  void TearDown() override {
    for (const std::string& folder :
         {dir_ + "\\moved\\Help", dir_ + "\\user\\moved", Help(), dir_ + "\\moved", User(), dir_})
      RemoveDirectoryA(folder.c_str());
  }
  std::string User() const { return dir_ + "\\user"; }
  std::string Help() const { return User() + "\\Help"; }

  std::string dir_;
};

TEST_F(HeldFolderTest, NoFolderHeldCanBeRenamedUntilTheHoldGoes) {
  Win32FileSystem files;
  files.RefuseLinksBelow(User());
  std::unique_ptr<FolderHold> hold = files.HoldFolder(Help());
  ASSERT_NE(nullptr, hold);
  // The folder itself, and the refused root above it.
  EXPECT_FALSE(MoveFileA(Help().c_str(), (User() + "\\moved").c_str()));
  EXPECT_FALSE(MoveFileA(User().c_str(), (dir_ + "\\moved").c_str()));
  hold.reset();
  EXPECT_TRUE(MoveFileA(Help().c_str(), (User() + "\\moved").c_str())) << GetLastError();
  EXPECT_TRUE(MoveFileA((User() + "\\moved").c_str(), Help().c_str())) << GetLastError();
}

TEST_F(HeldFolderTest, NothingIsHeldOutsideARefusedRootOrWhereTheFolderIsMissing) {
  Win32FileSystem files;
  EXPECT_EQ(nullptr, files.HoldFolder(Help()));
  files.RefuseLinksBelow(User());
  EXPECT_EQ(nullptr, files.HoldFolder(dir_));
  EXPECT_EQ(nullptr, files.HoldFolder(Help() + "\\missing"));
  EXPECT_NE(nullptr, files.HoldFolder(User()));
  EXPECT_TRUE(MoveFileA(Help().c_str(), (User() + "\\moved").c_str())) << GetLastError();
  EXPECT_TRUE(MoveFileA((User() + "\\moved").c_str(), Help().c_str())) << GetLastError();
}

}  // namespace
}  // namespace qvn
