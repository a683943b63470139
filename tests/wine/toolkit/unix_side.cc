/*
 * Maps Windows paths to Unix ones through an export of Wine's kernel32, and runs shell commands
 * whose end shows as a file. RunUnix gives the shell the Unix name of its status file, from
 * UnixPath, and polls for the same file under its Windows name. When UnixPath returns an empty
 * string, it throws before starting anything.
 */
#include "toolkit/unix_side.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/win32/handle.h"
#include "platform/win32/windows.h"
#include "toolkit/debuggee.h"
#include "toolkit/failure.h"
#include "toolkit/files.h"

namespace qvn {
namespace toolkit {

std::string UnixPath(const std::string& path) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  // Through void*, as a FARPROC has another signature than the export.
  const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!to_unix) return std::string();
  // An ANSI byte yields at most one UTF-16 unit, so the byte count plus one for the NUL is enough.
  std::wstring wide(path.size() + 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  char* unix_path = to_unix(wide.c_str());
  if (!unix_path) return std::string();
  const std::string result = unix_path;
  // Wine allocates the returned string on the process heap and leaves freeing it to the caller.
  HeapFree(GetProcessHeap(), 0, unix_path);
  return result;
}

// The command runs in a subshell, so an "exit 3" inside it still lets the status be written.
int RunUnix(const std::string& shell_command) {
  char temp[MAX_PATH];
  if (!GetTempPathA(sizeof temp, temp)) Fail("no temporary folder", GetLastError());
  const std::string done = std::string(temp) + "qvn-unix-" + std::to_string(GetCurrentProcessId()) +
                           "-" + std::to_string(GetTickCount()) + ".status";
  const std::string unix_done = UnixPath(done);
  if (unix_done.empty()) throw std::runtime_error("not under Wine: cannot run " + shell_command);
  // A file left under this name would end the wait below at once, with an old status.
  DeleteFile(done);
  // The status goes to a side file first and is renamed into place, so that
  // the file appears complete or not at all.
  std::string script = "(" + shell_command + "); echo $? >'" + unix_done + ".tmp'; mv '" +
                       unix_done + ".tmp' '" + unix_done + "'";
  std::string line = "/bin/sh -c \"";
  for (char c : script) {
    if (c == '"' || c == '\\') line += '\\';
    line += c;
  }
  line += '"';
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info))
    Fail("cannot start /bin/sh for " + shell_command, GetLastError());
  ScopedHandle process(info.hProcess), thread(info.hThread);
  for (const DWORD started = GetTickCount(); !FileExists(done);) {
    // The unsigned subtraction stays right when the tick count wraps to 0.
    if (GetTickCount() - started > kRunTimeoutMs)
      Fail("the Unix command did not finish: " + shell_command, WAIT_TIMEOUT);
    Sleep(10);
  }
  // The text ends in echo's newline, where atoi stops: "3\n" gives 3.
  const std::string status = ReadFile(done);
  DeleteFile(done);
  return std::atoi(status.c_str());
}

}  // namespace toolkit
}  // namespace qvn
