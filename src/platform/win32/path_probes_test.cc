// The probes of paths that the tool only looks at, against the real Win32
// API (run under Wine): a pipe is no file, and its server learns who asked
// but cannot act as him; only a drive of the machine is local.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "platform/win32/handle.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace {

bool UnderWine() { return SystemExport<void (*)()>("ntdll.dll", "wine_get_version") != nullptr; }

TEST(Win32PathProbesTest, APipeIsNoFileAndItsServerCannotActAsTheTool) {
  const char kPipe[] = "\\\\.\\pipe\\qvn_probe_test\\aux.dll";
  ScopedHandle pipe(CreateNamedPipeA(kPipe, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr));
  ASSERT_TRUE(pipe.valid()) << GetLastError();
  ScopedHandle connected(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED overlapped = {};
  overlapped.hEvent = connected.get();
  ASSERT_FALSE(ConnectNamedPipe(pipe.get(), &overlapped));
  ASSERT_EQ(static_cast<DWORD>(ERROR_IO_PENDING), GetLastError());

  Win32FileSystem files;
  EXPECT_EQ(kInvalidFileAttributes, files.ProbeAttributes(kPipe));
  // The probe did reach the pipe: what the server may do with it is what
  // counts.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(connected.get(), 5000));
  ASSERT_TRUE(ImpersonateNamedPipeClient(pipe.get())) << GetLastError();
  HANDLE token = nullptr;
  SECURITY_IMPERSONATION_LEVEL level = SecurityDelegation;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    ScopedHandle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level, &size);
  } else {
    // Only an anonymous token cannot be opened.
    EXPECT_EQ(static_cast<DWORD>(ERROR_CANT_OPEN_ANONYMOUS), GetLastError());
    level = SecurityAnonymous;
  }
  RevertToSelf();
  if (UnderWine()) {
    // Wine 8 ignores the quality of service a client asks for.
    std::cout << "Under Wine the pipe's server got level " << level
              << "; Windows gives it SecurityIdentification (" << SecurityIdentification << ")\n";
  } else {
    EXPECT_LE(level, SecurityIdentification);
  }
}

TEST(Win32PathProbesTest, OnlyADriveOfTheMachineIsLocal) {
  Win32FileSystem files;
  char windows[MAX_PATH];
  ASSERT_GT(GetSystemWindowsDirectoryA(windows, MAX_PATH), 2u);
  EXPECT_TRUE(files.OnLocalDrive(windows));
  EXPECT_TRUE(files.OnLocalDrive(std::string(windows, 2) + "/x"));
  // A letter that names no drive here.
  const DWORD drives = GetLogicalDrives();
  char missing = 0;
  for (char letter = 'Z'; letter >= 'D' && !missing; --letter)
    if (!(drives & (1u << (letter - 'A')))) missing = letter;
  ASSERT_NE(0, missing);
  EXPECT_FALSE(files.OnLocalDrive(std::string(1, missing) + ":\\Tools")) << missing;
  for (const char* elsewhere : {"\\\\host\\share\\x", "\\\\.\\pipe\\x", "\\\\?\\C:\\x", "C:x", ""})
    EXPECT_FALSE(files.OnLocalDrive(elsewhere)) << elsewhere;
}

}  // namespace
}  // namespace qvn
