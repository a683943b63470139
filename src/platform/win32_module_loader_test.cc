// The module loader against the real Win32 API (under Wine). This program
// carries a "DESCRIPTION" resource of its own (win32_module_loader_test.rc).
#include "platform/win32_module_loader.h"

#include <gtest/gtest.h>

#include "platform/fake_module_loader.h"
#include "platform/registry_interface.h"
#include "platform/win32_windows.h"

namespace qvn {
namespace {

// The running executable serves as a module that is known to load and to carry the resource.
std::string ThisProgram() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

// The flag keeps the reference count as it is; a query that added a reference would itself keep
// the module loaded.
bool ModuleIsLoaded(const std::string& path) {
  HMODULE module = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &module);
}

class Win32ModuleLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
    // The extension is that of a package but the content is plain text, so the file exists and
    // still cannot load.
    not_pe_ = std::string(temp) + "qvn_loader_test.bpl";
    HANDLE file = CreateFileA(not_pe_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, "not a module", 12, &written, nullptr);
    // The handle was opened with no sharing, so it must be closed before the loader can open the
    // file.
    CloseHandle(file);
  }
  void TearDown() override { DeleteFileA(not_pe_.c_str()); }

  Win32ModuleLoader loader_;
  std::string not_pe_;
};

TEST_F(Win32ModuleLoaderTest, ReadsTheRawResourceOfAModuleLoadedAsData) {
  uint32_t error = 0;
  std::unique_ptr<LoadedModule> module = loader_.LoadAsDataFile(ThisProgram(), &error);
  ASSERT_TRUE(module) << error;
  std::string bytes;
  ASSERT_TRUE(module->ReadRcData("DESCRIPTION", &bytes));
  // The length of 10 counts the NUL and the "XY" after it: the resource must come back whole, not
  // cut at its first NUL.
  EXPECT_EQ(Utf16Bytes(std::u16string(u"Qvn \u00e9 \u4e2d\0XY", 10)), bytes);
  EXPECT_TRUE(module->ReadRcData("description", &bytes));  // resource names ignore case
  EXPECT_FALSE(module->ReadRcData("OTHER", &bytes));
}

TEST_F(Win32ModuleLoaderTest, AModuleIsFreedWithItsObject) {
  // A copy is needed because the running program itself stays loaded whatever the loader does.
  const std::string copy = not_pe_ + ".dll";
  ASSERT_TRUE(CopyFileA(ThisProgram().c_str(), copy.c_str(), FALSE));
  {
    uint32_t error = 0;
    std::unique_ptr<LoadedModule> module = loader_.LoadAsDataFile(copy, &error);
    ASSERT_TRUE(module) << error;
  }
  // Once freed, nothing holds the file any more.
  EXPECT_FALSE(ModuleIsLoaded(copy));
  EXPECT_TRUE(DeleteFileA(copy.c_str())) << GetLastError();
}

TEST_F(Win32ModuleLoaderTest, FilesThatDoNotLoadGiveTheirErrorAndItsText) {
  uint32_t error = 0;
  EXPECT_FALSE(loader_.LoadAsDataFile("C:\\qvn-missing\\qvn.bpl", &error));
  // Which code comes back depends on whether the missing file, directory or module is noticed
  // first.
  EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
              error == ERROR_MOD_NOT_FOUND)
      << error;
  // Reset so that the code of the first failure cannot satisfy the check on the second.
  error = 0;
  EXPECT_FALSE(loader_.LoadAsDataFile(not_pe_, &error));
  EXPECT_NE(0u, error);
  const std::string text = loader_.SystemErrorMessage(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  // System message texts normally end in CR LF, which the loader has to strip.
  EXPECT_NE('\n', text.back());
  EXPECT_NE('\r', text.back());
}

TEST_F(Win32ModuleLoaderTest, ProgramPathIsTheLongFullPath) {
  const std::string path = loader_.ProgramPath();
  // A tilde would be the mark of a short 8.3 name such as "QVN_WI~1.EXE".
  EXPECT_EQ(path.npos, path.find('~')) << path;
  EXPECT_EQ(':', path[1]) << path;
  const std::string tail = "qvn_win32_tests.exe";
  ASSERT_GT(path.size(), tail.size());
  EXPECT_EQ(0, lstrcmpiA(tail.c_str(), path.c_str() + path.size() - tail.size())) << path;
}

TEST_F(Win32ModuleLoaderTest, LanguageNameFollowsTheThreadLocale) {
  // The thread locale outlives the test, so it is put back at the end for the tests that run after
  // it on this thread.
  const LCID saved = GetThreadLocale();
  ASSERT_TRUE(SetThreadLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT)));
  EXPECT_EQ("DEU", loader_.ThreadLanguageAbbreviation());
  ASSERT_TRUE(
      SetThreadLocale(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT)));
  EXPECT_EQ("ENU", loader_.ThreadLanguageAbbreviation());
  SetThreadLocale(saved);
}

TEST_F(Win32ModuleLoaderTest, WideToAnsiUsesTheAnsiCodePage) {
  EXPECT_EQ("", loader_.WideToAnsi(u""));
  EXPECT_EQ("Quorvane Components", loader_.WideToAnsi(u"Quorvane Components"));
  // The byte E9 stands for this letter in code page 1252, and other code pages may differ, so the
  // check runs only there.
  if (GetACP() == 1252) {
    EXPECT_EQ("Caf\xe9", loader_.WideToAnsi(u"Caf\u00e9"));
  }
}

}  // namespace
}  // namespace qvn
