// The process list and the loader's folders against the real Win32 API
// (run under Wine).
#include "platform/win32/process_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace {

std::string OwnPath() {
  char path[MAX_PATH];
  const DWORD size = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, size);
}

bool SamePath(const std::string& a, const std::string& b) {
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

TEST(Win32ProcessListTest, FindsThisProcessByItsFileNameInAnyCase) {
  Win32System system;
  for (const char* name : {"qvn_win32_tests.exe", "QVN_Win32_Tests.EXE"}) {
    std::vector<RunningProcess> found;
    ASSERT_EQ(0, system.FindProcesses(name, &found)) << name;
    bool seen = false;
    for (const RunningProcess& p : found) {
      if (p.id != GetCurrentProcessId()) continue;
      seen = true;
      EXPECT_TRUE(SamePath(system.ProgramPath(), p.path)) << p.path;
      EXPECT_TRUE(p.own_user);
    }
    EXPECT_TRUE(seen) << name;
  }
  std::vector<RunningProcess> found(1);
  EXPECT_EQ(0, system.FindProcesses("qvn_nothing_runs_as_this.exe", &found));
  EXPECT_TRUE(found.empty());
  // The name alone, never a part of it.
  EXPECT_EQ(0, system.FindProcesses("win32_tests.exe", &found));
  EXPECT_TRUE(found.empty());
}

// A program started by its short path is found under its long one.
TEST(Win32ProcessListTest, AProgramStartedByItsShortPathShowsItsLongPath) {
  const std::string dir = "C:\\qvnProcessList Folder";
  const std::string bin = dir + "\\Bin Folder";
  CreateDirectoryA(dir.c_str(), nullptr);
  CreateDirectoryA(bin.c_str(), nullptr);
  const std::string program = bin + "\\delphi32.exe";
  ASSERT_TRUE(CopyFileA(OwnPath().c_str(), program.c_str(), FALSE));
  char short_path[MAX_PATH];
  ASSERT_GT(GetShortPathNameA(program.c_str(), short_path, MAX_PATH), 0u);
  ASSERT_FALSE(SamePath(program, short_path)) << short_path;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  std::string line = "delphi32.exe";
  // Suspended: it is listed with its program, and none of its code runs.
  ASSERT_TRUE(CreateProcessA(short_path, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                             nullptr, nullptr, &startup, &info));
  Win32System system;
  std::vector<RunningProcess> found;
  const Win32Error result = system.FindProcesses("delphi32.exe", &found);
  TerminateProcess(info.hProcess, 0);
  WaitForSingleObject(info.hProcess, 10000);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  DeleteFileA(program.c_str());
  RemoveDirectoryA(bin.c_str());
  RemoveDirectoryA(dir.c_str());
  ASSERT_EQ(0, result);
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(info.dwProcessId, found[0].id);
  EXPECT_EQ(program, found[0].path);
  EXPECT_TRUE(found[0].own_user);
}

// Windows before Vista has no QueryFullProcessImageNameA; the module list
// tells the same.
TEST(Win32ProcessListTest, BothWaysToTheProgramPathAgree) {
  const std::string by_modules = ImagePathByModules(GetCurrentProcessId());
  EXPECT_TRUE(SamePath(OwnPath(), by_modules)) << by_modules;
  const SystemExports exports;
  const std::string by_query = ImagePathByQuery(exports, GetCurrentProcess());
  EXPECT_TRUE(SamePath(OwnPath(), by_query)) << by_query;
  EXPECT_EQ("", ImagePathByQuery(exports, nullptr));
  EXPECT_EQ("", ImagePathByModules(0xFFFFFFF0));
}

// ntdll's list is the one the run takes; Toolhelp's, where that one fails,
// names the same processes by the same file names.
TEST(Win32ProcessListTest, BothWaysToTheProcessListAgree) {
  std::vector<std::pair<uint32_t, std::string>> by_query, by_snapshot;
  ASSERT_TRUE(ProcessesByQuery(SystemExports(), &by_query));
  ASSERT_EQ(0, ProcessesBySnapshot(&by_snapshot));
  const std::pair<uint32_t, std::string> own(GetCurrentProcessId(), "qvn_win32_tests.exe");
  for (const auto* list : {&by_query, &by_snapshot}) {
    bool seen = false;
    for (const auto& [id, name] : *list) {
      EXPECT_EQ(std::string::npos, name.find('\\')) << name;
      if (id == own.first) seen = SamePath(name, own.second);
    }
    EXPECT_TRUE(seen);
  }
  // The processes that lived through both lists are in both, by one name.
  size_t both = 0;
  for (const auto& [id, name] : by_query)
    for (const auto& [other_id, other_name] : by_snapshot)
      if (id == other_id && id != 0) {
        ++both;
        EXPECT_TRUE(SamePath(name, other_name)) << name << " " << other_name;
      }
  EXPECT_GE(both, 2u);
}

TEST(Win32ProcessListTest, TheLoadersSystemFoldersInItsOrder) {
  Win32System system;
  const std::vector<std::string> folders = system.SystemFolders();
  ASSERT_EQ(3u, folders.size());
  char windows[MAX_PATH];
  const UINT size = GetSystemWindowsDirectoryA(windows, MAX_PATH);
  EXPECT_TRUE(SamePath(folders[2], std::string(windows, size)));
  EXPECT_TRUE(SamePath(folders[1], folders[2] + "\\System"));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folders[0] + "\\kernel32.dll").c_str()));
}

// The system's drive is the Windows folder's, whatever the environment says.
TEST(Win32ProcessListTest, TheSystemDriveIsTheWindowsFolders) {
  Win32System system;
  char windows[MAX_PATH];
  const UINT size = GetSystemWindowsDirectoryA(windows, MAX_PATH);
  ASSERT_GT(size, 2u);
  char saved[MAX_PATH] = {};
  const DWORD saved_size = GetEnvironmentVariableA("SystemDrive", saved, MAX_PATH);
  SetEnvironmentVariableA("SystemDrive", "Q:");
  EXPECT_EQ(std::string(windows, 2), system.SystemDrive());
  SetEnvironmentVariableA("SystemDrive", saved_size ? saved : nullptr);
}

// The Windows folder is the system's, whatever the environment says, with
// no backslash at its end; the version is the one the system reports,
// from 2000 (5) on (Wine reports Windows 7's, 6).
TEST(Win32ProcessListTest, TheWindowsFolderAndVersionAreTheSystems) {
  Win32System system;
  char windows[MAX_PATH];
  const UINT size = GetSystemWindowsDirectoryA(windows, MAX_PATH);
  ASSERT_GT(size, 2u);
  char saved[2][MAX_PATH] = {};
  const char* const names[2] = {"windir", "SystemRoot"};
  DWORD saved_size[2];
  for (int i = 0; i < 2; ++i) {
    saved_size[i] = GetEnvironmentVariableA(names[i], saved[i], MAX_PATH);
    SetEnvironmentVariableA(names[i], "Q:\\Elsewhere");
  }
  const std::string folder = system.WindowsFolder();
  for (int i = 0; i < 2; ++i) SetEnvironmentVariableA(names[i], saved_size[i] ? saved[i] : nullptr);
  EXPECT_TRUE(SamePath(folder, std::string(windows, size)));
  ASSERT_FALSE(folder.empty());
  EXPECT_NE('\\', folder.back());
  EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY,
            GetFileAttributesA((folder + "\\Help").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  ASSERT_TRUE(GetVersionExA(&version));
  EXPECT_EQ(version.dwMajorVersion, system.WindowsMajorVersion());
  EXPECT_LE(5u, system.WindowsMajorVersion());
}

}  // namespace
}  // namespace qvn
