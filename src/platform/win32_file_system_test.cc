// The file primitives of the safe rewrite against the real Win32 API.
#include <gtest/gtest.h>

#include <string>

#include "platform/exceptions.h"
#include "platform/string_list.h"
#include "platform/win32_handle.h"
#include "platform/win32_platform.h"
#include "platform/win32_windows.h"

namespace qvn {
namespace {

// Gives each test a fresh folder under the temp path holding one file, the target, with "old\r\n"
// in it. Setup and sharing conflicts go through raw Win32 calls, so that fs_ is the side being
// tested.
class Win32FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
    dir_ = std::string(temp) + "qvn_fs_test";
    // A run that ended before TearDown leaves the folder behind, and CreateDirectoryA fails on one
    // that exists.
    Clean();
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
    target_ = dir_ + "\\delphi5.ohl";
    Put(target_, "old\r\n");
  }
  void TearDown() override { Clean(); }

  void Clean() {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir_ + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string path = dir_ + "\\" + data.cFileName;
        // DeleteFileA refuses a read-only file, and one of the tests leaves its target so.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      } while (FindNextFileA(find, &data));
      // The search handle keeps the folder in use, so it is closed before RemoveDirectoryA.
      FindClose(find);
    }
    RemoveDirectoryA(dir_.c_str());
  }
  static void Put(const std::string& path, const std::string& bytes) {
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    DWORD written = 0;
    ASSERT_TRUE(
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  }
  std::string Bytes(const std::string& path) {
    std::string bytes;
    // The marker tells a failed read from an empty file, which gives "".
    return fs_.ReadWholeFile(path, &bytes) == 0 ? bytes : "<unreadable>";
  }
  int FilesInDir() {
    int count = 0;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir_ + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
      // Skips the "." and ".." entries, so that the count shows whether a save left a temporary
      // file beside the target.
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return count;
  }
  HANDLE Open(DWORD access, DWORD share) {
    return CreateFileA(target_.c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  void SaveNew() {
    TStringList list;
    list.Add("new");
    list.SaveToFile(fs_, target_);
  }

  Win32FileSystem fs_;
  std::string dir_, target_;
};

TEST_F(Win32FileSystemTest, ReadsShareForReadingOnly) {
  {
    ScopedHandle reader(Open(GENERIC_READ, FILE_SHARE_READ));
    EXPECT_EQ("old\r\n", Bytes(target_));
  }
  {
    // This writer would let readers in; it is ReadWholeFile's own share mode, reading alone, that
    // clashes with the write access already open.
    ScopedHandle writer(Open(GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE));
    std::string bytes;
    EXPECT_EQ(ERROR_SHARING_VIOLATION, fs_.ReadWholeFile(target_, &bytes));
  }
  std::string bytes;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, fs_.ReadWholeFile(dir_ + "\\missing", &bytes));
}

TEST_F(Win32FileSystemTest, CheckWritableRefusesAFileHeldOpen) {
  EXPECT_EQ(0, fs_.CheckWritable(target_));
  {
    // The handle shares reading alone, so an open for writing is refused while it lives.
    ScopedHandle reader(Open(GENERIC_READ, FILE_SHARE_READ));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, fs_.CheckWritable(target_));
  }
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, fs_.CheckWritable(dir_ + "\\missing"));
  EXPECT_EQ("old\r\n", Bytes(target_));
}

TEST_F(Win32FileSystemTest, TempFileIsNewExclusiveAndBesideTheTarget) {
  std::string first, second;
  std::unique_ptr<WritableFile> a, b;
  ASSERT_EQ(0, fs_.CreateTempFile(target_, &first, &a));
  // The first file is still open here, so the second call has to find another name.
  ASSERT_EQ(0, fs_.CreateTempFile(target_, &second, &b));
  EXPECT_NE(first, second);
  EXPECT_EQ(dir_ + "\\", first.substr(0, dir_.size() + 1));
  EXPECT_EQ(3u, a->Write("abc", 3));
  EXPECT_TRUE(a->Flush());
  std::string bytes;
  EXPECT_EQ(ERROR_SHARING_VIOLATION, fs_.ReadWholeFile(first, &bytes));  // shared with nobody
  // Closes both files; until then the reads below would fail as the one above does.
  a.reset();
  b.reset();
  EXPECT_EQ("abc", Bytes(first));
  EXPECT_EQ("", Bytes(second));
  EXPECT_NE(0, fs_.CreateTempFile(dir_ + "\\no such dir\\x.ohl", &first, &a));
}

TEST_F(Win32FileSystemTest, ReplaceKeepsTheTargetsAttributes) {
  ASSERT_TRUE(SetFileAttributesA(target_.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // Read back from the system, so the comparison below is with what it really stored.
  const DWORD attributes = GetFileAttributesA(target_.c_str());
  SaveNew();
  EXPECT_EQ("new\r\n", Bytes(target_));
  EXPECT_EQ(attributes, GetFileAttributesA(target_.c_str()));
  EXPECT_EQ(1, FilesInDir());

  // A missing target is simply created.
  const std::string fresh = dir_ + "\\fresh.cnt";
  TStringList list;
  list.SaveToFile(fs_, fresh);
  EXPECT_EQ("", Bytes(fresh));
  EXPECT_EQ(2, FilesInDir());
}

TEST_F(Win32FileSystemTest, FileHeldOpenByAnotherHandleStaysAsItWas) {
  // Share mode 0 lets nobody else in, and FILE_SHARE_READ lets in readers only; a save must fail
  // under both.
  for (DWORD share : {0ul, static_cast<DWORD>(FILE_SHARE_READ)}) {
    ScopedHandle other(Open(GENERIC_READ, share));
    ASSERT_TRUE(other.valid());
    try {
      SaveNew();
      ADD_FAILURE() << share;
    } catch (const EFCreateError& e) {
      EXPECT_EQ("Cannot create file " + target_, e.Message());
    }
    // Just the target is left: the failed save has no temporary file lying about.
    EXPECT_EQ(1, FilesInDir()) << share;
  }
  EXPECT_EQ("old\r\n", Bytes(target_));
  // The replace step itself refuses a target that another program holds.
  std::string temp;
  std::unique_ptr<WritableFile> file;
  ASSERT_EQ(0, fs_.CreateTempFile(target_, &temp, &file));
  // The temporary file is shared with nobody, so it is closed first; the held target is then what
  // makes ReplaceFile fail.
  file.reset();
  {
    ScopedHandle other(Open(GENERIC_READ, 0));
    EXPECT_NE(0, fs_.ReplaceFile(target_, temp));
  }
  EXPECT_EQ("old\r\n", Bytes(target_));
  // Succeeds only if the refused replace left the temporary file in place.
  EXPECT_TRUE(fs_.DeleteFile(temp));
}

TEST_F(Win32FileSystemTest, ReadOnlyFileStaysAsItWas) {
  ASSERT_TRUE(SetFileAttributesA(target_.c_str(), FILE_ATTRIBUTE_READONLY));
  // Makes sure that the attribute took, as the save would otherwise have no reason to throw.
  EXPECT_TRUE(GetFileAttributesA(target_.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_THROW(SaveNew(), EFCreateError);
  EXPECT_EQ("old\r\n", Bytes(target_));
  EXPECT_EQ(1, FilesInDir());
}

}  // namespace
}  // namespace qvn
