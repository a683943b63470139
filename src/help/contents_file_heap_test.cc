// The heap that a help file edit takes, counted by the replaced operators
// new and delete of bench/heap_counter.cc, in a test program of its own,
// over real files (bench/posix_file_system.cc), so that what is written
// takes no memory of the test's: the file is held once, as read, and the
// rewrite adds its write buffer and no more, whether its runs go out as
// they are or line by line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/file_rewrite.h"
#include "heap_counter.h"
#include "help/contents_file.h"
#include "posix_file_system.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

// TFileRewrite's buffer, and room for the edit's small strings.
constexpr size_t kWriteBuffer = 64 * 1024, kSmall = 4096;

TEST(ContentsFileHeapTest, AnEditHoldsTheFileOnceAndTheWriteBuffer) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("qvn_heap_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/delphi5.ohi";
  struct Case {
    const char* what;
    const char* line_end;
    const char* command_line;
    const char* line;
  } cases[] = {
      {"install into a CR LF file", "\r\n", "qvnSetup.exe D5 C:\\Lib C:\\Help",
       ":Index Quorvane Help =qvn.hlp"},
      {"install into an LF file, rewritten line by line", "\n", "qvnSetup.exe D5 C:\\Lib C:\\Help",
       ":Index Quorvane Help =qvn.hlp"},
      {"uninstall from a CR LF file", "\r\n", "qvnSetup.exe D5", "2 Topic 0099990 of the library"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    constexpr int kLines = 100000;
    std::string bytes;
    char line[64];
    for (int i = 0; i < kLines; ++i) {
      if (i + 5 == kLines) {
        bytes += ":Index Other Help =other.hlp";
      } else {
        std::snprintf(line, sizeof line, "2 Topic %07d of the library", i);
        bytes += line;
      }
      bytes += c.line_end;
    }
    {
      std::FILE* out = std::fopen(path.c_str(), "wb");
      ASSERT_NE(nullptr, out);
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
    TestPlatform test;
    PosixFileSystem files;
    Platform platform = test.With(test.registry, files, test.locale);
    test.system.command_line = c.command_line;
    const size_t before = HeapInUse();
    ResetHeapPeak();
    EXPECT_TRUE(EditContentsFile(platform, path, c.line, "INDEX"));
    EXPECT_LE(HeapPeak() - before, bytes.size() + kWriteBuffer + kSmall)
        << "the file is " << bytes.size() << " bytes";
    EXPECT_GE(HeapPeak() - before, bytes.size());  // the file is read whole
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qvn
