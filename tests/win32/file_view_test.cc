// A whole file viewed (FileSystem::ViewWholeFile) is the file's own pages
// where it is large and lies on a disk, so that a help edit holds no copy
// of it; a small file, which a read costs less, is a copy. Over the real
// file system under Wine, whose drives are fixed disks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "help/contents_file.h"
#include "ide/run_state.h"
#include "platform/proxy.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"
#include "toolkit/files.h"

namespace qvn {
namespace {

// What kind of memory holds the byte at at: MEM_MAPPED for a file's pages,
// MEM_PRIVATE for the heap.
DWORD MemoryKind(const char* at) {
  MEMORY_BASIC_INFORMATION info = {};
  return VirtualQuery(at, &info, sizeof info) == sizeof info ? info.Type : 0;
}

TEST(Win32FileViewTest, ALargeFileOnTheDiskIsViewedInItsOwnPagesAndASmallOneCopied) {
  char temp[MAX_PATH];
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
  const std::string dir = std::string(temp) + "qvn_view";
  toolkit::DeleteTree(dir);
  std::string large;
  for (int i = 0; large.size() < (1 << 20); ++i) large += "2 Topic " + std::to_string(i) + "\r\n";
  const std::string small = large.substr(0, (1 << 20) - 1);
  toolkit::WriteFile(dir + "\\large.ohi", large);
  toolkit::WriteFile(dir + "\\small.ohi", small);
  toolkit::WriteFile(dir + "\\empty.ohi", "");
  Win32FileSystem files;
  {
    std::unique_ptr<FileView> view;
    ASSERT_EQ(0, files.ViewWholeFile(dir + "\\large.ohi", &view));
    EXPECT_EQ(large, view->bytes());
    EXPECT_EQ(static_cast<DWORD>(MEM_MAPPED), MemoryKind(view->bytes().data()));
    // What a read copies is the heap's.
    std::string read;
    ASSERT_EQ(0, files.ReadWholeFile(dir + "\\large.ohi", &read));
    EXPECT_EQ(static_cast<DWORD>(MEM_PRIVATE), MemoryKind(read.data()));
  }
  for (const char* name : {"\\small.ohi", "\\empty.ohi"}) {
    std::unique_ptr<FileView> view;
    ASSERT_EQ(0, files.ViewWholeFile(dir + name, &view)) << name;
    EXPECT_EQ(toolkit::ReadFile(dir + name), view->bytes()) << name;
    if (!view->bytes().empty()) {
      EXPECT_EQ(static_cast<DWORD>(MEM_PRIVATE), MemoryKind(view->bytes().data())) << name;
    }
  }
  toolkit::DeleteTree(dir);
}

// An install and an uninstall of a line in a file that is mapped: each
// writes the file from its pages and then replaces it, which the system
// lets only once the view has gone.
TEST(Win32FileViewTest, AHelpEditOfAMappedFileReplacesIt) {
  class Running : public ProxyProcess {
   public:
    using ProxyProcess::ProxyProcess;
    std::string CommandLine() override { return command_line; }
    std::string command_line;
  };
  char temp[MAX_PATH];
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
  const std::string dir = std::string(temp) + "qvn_view_edit", ohi = dir + "\\delphi5.ohi";
  toolkit::DeleteTree(dir);
  std::string before;
  while (before.size() < (2 << 20)) before += "2 Topic " + std::to_string(before.size()) + "\r\n";
  before += ":Index Other Help =other.hlp\r\n2 Last topic\r\n";
  const std::string line = ":Index Quorvane Help =qvn.hlp";
  toolkit::WriteFile(ohi, before);
  Win32Platform win32;
  const Platform real = win32.platform();
  Running process(real.process);
  Platform platform{real.registry, real.files,   real.locale,   process,     real.diagnostics,
                    real.rights,   real.running, real.warnings, real.modules};
  process.command_line = "qvnSetup.exe D5 C:\\Lib C:\\Help";
  SetRunState(process, 1);
  ASSERT_TRUE(EditContentsFile(platform, ohi, line, "INDEX"));
  const size_t at = before.size() - std::string("2 Last topic\r\n").size();
  EXPECT_EQ(before.substr(0, at) + line + "\r\n" + before.substr(at), toolkit::ReadFile(ohi));
  process.command_line = "qvnSetup.exe D5";
  SetRunState(process, 1);
  ASSERT_TRUE(EditContentsFile(platform, ohi, line, "INDEX"));
  EXPECT_EQ(before, toolkit::ReadFile(ohi));
  toolkit::DeleteTree(dir);
}

}  // namespace
}  // namespace qvn
