// The module loader against the real Win32 API (under Wine). This program
// carries a "DESCRIPTION" resource of its own (win32_module_loader_test.rc).
#include "platform/win32/module_loader.h"

#include <gtest/gtest.h>

#include "platform/utf16.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace {

std::string ThisProgram() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

bool ModuleIsLoaded(const std::string& path) {
  HMODULE module = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &module);
}

class Win32ModuleLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
    not_pe_ = std::string(temp) + "qvn_loader_test.bpl";
    HANDLE file = CreateFileA(not_pe_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, "not a module", 12, &written, nullptr);
    CloseHandle(file);
  }
  void TearDown() override { DeleteFileA(not_pe_.c_str()); }

  Win32ModuleLoader loader_;
  std::string not_pe_;
};

TEST_F(Win32ModuleLoaderTest, ReadsTheRawResourceOfAModuleLoadedAsData) {
  Win32Error error = 0;
  std::unique_ptr<LoadedModule> module = loader_.LoadAsDataFile(ThisProgram(), &error);
  ASSERT_TRUE(module) << error;
  std::string bytes;
  ASSERT_EQ(RcData::kFound, module->ReadRcData("DESCRIPTION", &bytes));
  EXPECT_EQ(BytesOfUtf16(std::u16string(u"Qvn \u00e9 \u4e2d\0XY", 10)), bytes);
  // Resource names ignore case.
  EXPECT_EQ(RcData::kFound, module->ReadRcData("description", &bytes));
  EXPECT_EQ(RcData::kMissing, module->ReadRcData("OTHER", &bytes));
  // A resource over several pages is read whole.
  ASSERT_EQ(RcData::kFound, module->ReadRcData("LARGE", &bytes));
  std::u16string large;
  for (int i = 0; i < 512; ++i) large += u"Qvn Larg";
  EXPECT_EQ(BytesOfUtf16(large), bytes);
}

// Where the data of this program's "LARGE" resource lies in its file: the
// data-file view is the file mapped as it is, so the offset into the view is
// the offset into the file.
struct FileRange {
  size_t offset, size;
};
FileRange LargeResourceInFile(const std::string& path) {
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return {0, 0};
  const uintptr_t base = reinterpret_cast<uintptr_t>(module) & ~static_cast<uintptr_t>(3);
  FileRange range = {0, 0};
  if (HRSRC info = FindResourceA(module, "LARGE", MAKEINTRESOURCEA(10))) {
    const void* data = LockResource(LoadResource(module, info));
    range = {reinterpret_cast<uintptr_t>(data) - base, SizeofResource(module, info)};
  }
  FreeLibrary(module);
  return range;
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char chunk[65536];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// A file cut short inside a resource's data still loads as a data file, and
// the system hands out the resource as if it were whole: its last pages are
// not mapped, and copying it would be an access fault. The read reports the
// damage instead, and the module is freed as always.
TEST_F(Win32ModuleLoaderTest, AResourceCutShortIsDamageNotAFault) {
  // A copy: the running program itself would be handed out as its loaded image.
  const std::string cut = not_pe_ + ".cut";
  ASSERT_TRUE(CopyFileA(ThisProgram().c_str(), cut.c_str(), FALSE));
  const std::string whole = ReadWholeFile(cut);
  const FileRange large = LargeResourceInFile(cut);
  ASSERT_EQ(8192u, large.size);
  ASSERT_LE(large.offset + large.size, whole.size());
  std::u16string pattern;
  for (int i = 0; i < 512; ++i) pattern += u"Qvn Larg";
  ASSERT_TRUE(BytesOfUtf16(pattern) == whole.substr(large.offset, large.size))
      << "the view is not the file as it is";

  const size_t kPage = 4096;
  const size_t inside = large.offset + 16;
  // The view ends with the page that holds the file's last byte: the cut
  // must leave a whole page of the data beyond it.
  ASSERT_LT((inside + kPage - 1) / kPage * kPage, large.offset + large.size);
  const struct {
    size_t size;
    RcData expected;
  } cases[] = {
      {inside, RcData::kDamaged},
      {large.offset + large.size, RcData::kFound},  // the data ends where the file does
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " of " + std::to_string(whole.size()) + " bytes");
    ASSERT_TRUE(WriteWholeFile(cut, whole.substr(0, c.size)));
    {
      Win32Error error = 0;
      std::unique_ptr<LoadedModule> module = loader_.LoadAsDataFile(cut, &error);
      ASSERT_TRUE(module) << error;
      std::string bytes = "untouched";
      EXPECT_EQ(c.expected, module->ReadRcData("LARGE", &bytes));
      EXPECT_TRUE((c.expected == RcData::kFound ? BytesOfUtf16(pattern) : "untouched") == bytes);
    }
    EXPECT_FALSE(ModuleIsLoaded(cut));
    EXPECT_TRUE(DeleteFileA(cut.c_str())) << GetLastError();
  }
}

TEST_F(Win32ModuleLoaderTest, AModuleIsFreedWithItsObject) {
  const std::string copy = not_pe_ + ".dll";
  ASSERT_TRUE(CopyFileA(ThisProgram().c_str(), copy.c_str(), FALSE));
  {
    Win32Error error = 0;
    std::unique_ptr<LoadedModule> module = loader_.LoadAsDataFile(copy, &error);
    ASSERT_TRUE(module) << error;
  }
  // Once freed, nothing holds the file any more.
  EXPECT_FALSE(ModuleIsLoaded(copy));
  EXPECT_TRUE(DeleteFileA(copy.c_str())) << GetLastError();
}

TEST_F(Win32ModuleLoaderTest, FilesThatDoNotLoadGiveTheirError) {
  Win32Error error = 0;
  EXPECT_FALSE(loader_.LoadAsDataFile("C:\\qvn-missing\\qvn.bpl", &error));
  EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
              error == ERROR_MOD_NOT_FOUND)
      << error;
  error = 0;
  EXPECT_FALSE(loader_.LoadAsDataFile(not_pe_, &error));
  EXPECT_NE(0u, error);
}

}  // namespace
}  // namespace qvn
