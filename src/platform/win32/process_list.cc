// What the tool looks at around it: the running processes, and the folders
// where the loader looks for a DLL.
#include "platform/win32/process_list.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

// After <windows.h>, which it needs; the process list of kernel32 (Toolhelp),
// there since Windows 2000. The window list of user32 would not do: every
// IDE of the family has a main window of the same class, and loading
// user32 costs a run more than all of this.
#include <tlhelp32.h>

namespace qvn {
namespace {

// The last component of a path, found character by character.
const char* FileNameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/')
      name = p + 1;
    else if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1])
      ++p;
  }
  return name;
}

// The TOKEN_USER of a process's token, as its bytes; empty when it cannot
// be read.
std::vector<BYTE> TokenUserOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  ScopedHandle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> user(size);
  if (!GetTokenInformation(token, TokenUser, user.data(), size, &size)) return {};
  return user;
}

bool SameUser(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  if (a.empty() || b.empty()) return false;
  return EqualSid(reinterpret_cast<const TOKEN_USER*>(a.data())->User.Sid,
                  reinterpret_cast<const TOKEN_USER*>(b.data())->User.Sid) != 0;
}

// A handle that may query the process: the full right first, which Windows
// 2000 and XP know, then the limited one of Vista on, which a process of
// higher integrity still grants.
HANDLE OpenToQuery(DWORD id) {
  constexpr DWORD kQueryLimitedInformation = 0x1000;  // PROCESS_QUERY_LIMITED_INFORMATION
  if (HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, id)) return process;
  return OpenProcess(kQueryLimitedInformation, FALSE, id);
}

// The long form of a path: a program started by its short name shows that
// name.
std::string LongForm(const std::string& path) {
  if (path.empty()) return path;
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD size =
        GetLongPathNameA(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (size == 0) return path;
    if (size < buffer.size()) return std::string(buffer.data(), size);
    buffer.resize(size);
  }
}

}  // namespace

std::string ImagePathByQuery(const SystemExports& exports, HANDLE process) {
  const auto query = exports.query_full_process_image_name;
  if (!query || !process) return std::string();
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    if (query(process, 0, buffer.data(), &size)) return std::string(buffer.data(), size);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() >= 32768) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string ImagePathByModules(DWORD process_id) {
  // A snapshot taken while the process loads a module can fail with
  // ERROR_BAD_LENGTH; it is worth another try.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process_id));
    if (!snapshot.valid()) {
      if (GetLastError() == ERROR_BAD_LENGTH) continue;
      return std::string();
    }
    MODULEENTRY32 module;
    module.dwSize = sizeof module;
    if (!Module32First(snapshot.get(), &module)) return std::string();
    return module.szExePath;
  }
  return std::string();
}

bool ProcessesByQuery(const SystemExports& exports,
                      std::vector<std::pair<uint32_t, std::string>>* processes) {
  const NtQuerySystemInformationCall query = exports.query_system_information;
  if (!query) return false;
  // Room for a few hundred processes at the first try; more where it asks.
  // (operator new's blocks are aligned as the entries need.)
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ULONG size = static_cast<ULONG>(buffer.size());
    ULONG needed = 0;
    const LONG status = query(kSystemProcessInformation, buffer.data(), size, &needed);
    if (status >= 0) break;
    if (status != kStatusInfoLengthMismatch || size >= (64u << 20)) return false;
    // Processes may start before the next try.
    buffer.resize(std::max(needed, size) + size / 2);
  }
  processes->clear();
  for (size_t at = 0; at + sizeof(SystemProcessInformation) <= buffer.size();) {
    const auto* entry = reinterpret_cast<const SystemProcessInformation*>(buffer.data() + at);
    // The system's idle process has no name; Toolhelp calls it
    // "[System Process]", which no IDE's program is either.
    char name[MAX_PATH * 2];
    const UnicodeString& image = entry->image_name;
    const int bytes = image.buffer && image.length
                          ? WideCharToMultiByte(CP_ACP, 0, image.buffer, image.length / 2, name,
                                                sizeof name - 1, nullptr, nullptr)
                          : 0;
    name[bytes > 0 ? bytes : 0] = '\0';
    processes->emplace_back(static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(entry->process_id)),
                            FileNameOf(name));
    if (entry->next_entry_offset == 0) return true;
    at += entry->next_entry_offset;
  }
  return false;
}

Win32Error ProcessesBySnapshot(std::vector<std::pair<uint32_t, std::string>>* processes) {
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return LastError();
  processes->clear();
  PROCESSENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.get(), &entry); more;
       more = Process32Next(snapshot.get(), &entry))
    processes->emplace_back(entry.th32ProcessID, FileNameOf(entry.szExeFile));
  const Win32Error error = LastError();
  return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
}

Win32Error Win32System::FindProcesses(const std::string& file_name,
                                      std::vector<RunningProcess>* found) {
  found->clear();
  if (!processes_) {
    std::vector<std::pair<uint32_t, std::string>> processes;
    const Win32Error error =
        ProcessesByQuery(exports_, &processes) ? ERROR_SUCCESS : ProcessesBySnapshot(&processes);
    if (error != ERROR_SUCCESS) return error;
    processes_ = std::move(processes);
  }
  std::vector<BYTE> own_user;  // asked for only once a process matches
  bool own_user_read = false;
  for (const auto& [id, name] : *processes_) {
    // Windows lists the file name alone, Windows 9x the whole path.
    if (lstrcmpiA(name.c_str(), file_name.c_str()) != 0) continue;
    if (!own_user_read) {
      own_user = TokenUserOf(GetCurrentProcess());
      own_user_read = true;
    }
    RunningProcess process;
    process.id = id;
    // A process that has ended since, or that refuses to be queried, has no
    // path and no user to tell.
    ScopedHandle handle(OpenToQuery(id));
    std::string path = ImagePathByQuery(exports_, handle.get());
    if (path.empty()) path = ImagePathByModules(id);
    process.path = LongForm(path);
    process.own_user = handle.valid() && SameUser(own_user, TokenUserOf(handle.get()));
    found->push_back(process);
  }
  return ERROR_SUCCESS;
}

std::vector<std::string> Win32System::SystemFolders() {
  std::vector<std::string> folders;
  char buffer[MAX_PATH];
  UINT size = GetSystemDirectoryA(buffer, MAX_PATH);
  if (size > 0 && size < MAX_PATH) folders.emplace_back(buffer, size);
  // The loader's Windows folder is the system's, not the per-user one that
  // a terminal server gives an older program (GetWindowsDirectoryA).
  size = GetSystemWindowsDirectoryA(buffer, MAX_PATH);
  if (size > 0 && size < MAX_PATH) {
    const std::string windows(buffer, size);
    folders.push_back(windows + (windows.back() == '\\' ? "" : "\\") + "System");
    folders.push_back(windows);
  }
  return folders;
}

std::string Win32System::WindowsFolder() {
  char buffer[MAX_PATH];
  const UINT size = GetSystemWindowsDirectoryA(buffer, MAX_PATH);
  if (size == 0 || size >= MAX_PATH) return std::string();
  std::string windows(buffer, size);
  // Only a Windows folder at a drive's root would end in one.
  while (!windows.empty() && windows.back() == '\\') windows.pop_back();
  return windows;
}

uint32_t Win32System::WindowsMajorVersion() {
  // The manifest names every version up to 10, so from 8.1 on the system
  // tells its own rather than 8's.
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExA(&version) ? version.dwMajorVersion : 0;
}

std::string Win32System::SystemDrive() {
  char buffer[MAX_PATH];
  const UINT size = GetSystemWindowsDirectoryA(buffer, MAX_PATH);
  if (size < 2 || size >= MAX_PATH || buffer[1] != ':') return std::string();
  return std::string(buffer, 2);
}

}  // namespace qvn
