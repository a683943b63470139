#include "e2e_harness.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace qvn {
namespace e2e {

const char kBorlandKey[] = "Software\\Borland";
const char kWinHelpKey[] = "Software\\Microsoft\\Windows\\Help";

namespace {

[[noreturn]] void Fail(const std::string& what, DWORD error) {
  throw std::runtime_error(what + " (error " + std::to_string(error) + ")");
}

std::string RootName(HKEY root) {
  if (root == HKEY_CURRENT_USER) return "HKCU\\";
  if (root == HKEY_LOCAL_MACHINE) return "HKLM\\";
  return "HKEY?\\";
}

class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  void reset(HANDLE handle = nullptr) {
    if (handle_ && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = handle;
  }
  bool valid() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

class Find {
 public:
  Find(const std::string& pattern, WIN32_FIND_DATAA* data)
      : find_(FindFirstFileA(pattern.c_str(), data)) {}
  ~Find() {
    if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
  }
  Find(const Find&) = delete;
  Find& operator=(const Find&) = delete;
  bool valid() const { return find_ != INVALID_HANDLE_VALUE; }
  bool Next(WIN32_FIND_DATAA* data) { return FindNextFileA(find_, data) != 0; }

 private:
  HANDLE find_;
};

// Opens an existing key; false when it is missing.
bool OpenKey(HKEY root, const std::string& key, REGSAM access, Key* out) {
  const LONG rc = RegOpenKeyExA(root, key.c_str(), 0, access, out->out());
  if (rc == ERROR_SUCCESS) return true;
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  Fail("cannot open " + RootName(root) + key, rc);
}

std::vector<std::string> SubkeyNames(HKEY key) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD size = sizeof name;
    const LONG rc = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) Fail("cannot list subkeys", rc);
    names.emplace_back(name, size);
  }
  return names;
}

std::vector<std::pair<std::string, RegValue>> ValuesOf(HKEY key) {
  DWORD max_name = 0, max_data = 0;
  LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &max_name, &max_data, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) Fail("cannot query key", rc);
  std::vector<std::pair<std::string, RegValue>> values;
  for (DWORD i = 0;; ++i) {
    std::string name(max_name + 1, '\0');
    std::string data(max_data + 1, '\0');
    DWORD name_size = static_cast<DWORD>(name.size());
    DWORD data_size = static_cast<DWORD>(data.size());
    DWORD type = REG_NONE;
    rc = RegEnumValueA(key, i, &name[0], &name_size, nullptr, &type,
                       reinterpret_cast<BYTE*>(&data[0]), &data_size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) Fail("cannot list values", rc);
    name.resize(name_size);
    data.resize(data_size);
    values.push_back({name, RegValue{type, data}});
  }
  return values;
}

void Snapshot(HKEY key, const std::string& path, RegistrySnapshot* out) {
  out->keys[path] = ValuesOf(key);
  for (const std::string& sub : SubkeyNames(key)) {
    Key child;
    if (!OpenKey(key, sub, KEY_READ, &child)) continue;
    Snapshot(child.get(), path.empty() ? sub : path + "\\" + sub, out);
  }
}

void DeleteKeyTreeBelow(HKEY parent, const std::string& name) {
  {
    Key key;
    if (!OpenKey(parent, name, KEY_ALL_ACCESS, &key)) return;
    for (const std::string& sub : SubkeyNames(key.get())) DeleteKeyTreeBelow(key.get(), sub);
  }
  const LONG rc = RegDeleteKeyA(parent, name.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) Fail("cannot delete key " + name, rc);
}

// "qvn.hlp", "qvn.cnt", "qvn.toc", "delphiN.hlp" or "bcbN.hlp", in any case,
// as value names match without regard to case.
bool IsResetHelpValue(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "qvn.hlp" || name == "qvn.cnt" || name == "qvn.toc") return true;
  for (const std::string prefix : {"delphi", "bcb"}) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const size_t digits = rest.find_first_not_of("0123456789");
    return digits != 0 && digits != std::string::npos && rest.substr(digits) == ".hlp";
  }
  return false;
}

uint64_t Time(const FILETIME& t) {
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

void SnapshotFilesBelow(const std::string& folder, const std::string& relative, FileSnapshot* out) {
  WIN32_FIND_DATAA data;
  Find find(folder + "\\*", &data);
  if (!find.valid()) return;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "\\" + name;
    const std::string rel = relative.empty() ? name : relative + "\\" + name;
    FileEntry& entry = (*out)[rel];
    entry.attributes = data.dwFileAttributes;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      entry.directory = true;
      SnapshotFilesBelow(path, rel, out);
    } else {
      entry.last_write = Time(data.ftLastWriteTime);
      entry.bytes = ReadFile(path);
    }
  } while (find.Next(&data));
}

std::string ExeDir() {
  char path[MAX_PATH * 4];
  const DWORD size = GetModuleFileNameA(nullptr, path, sizeof path);
  if (size == 0 || size >= sizeof path) Fail("cannot get the test program's path", GetLastError());
  std::string dir(path, size);
  return dir.substr(0, dir.find_last_of('\\'));
}

struct WindowSearch {
  DWORD process_id;
  bool found;
};

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->process_id) {
    search->found = true;
    return FALSE;
  }
  return TRUE;
}

bool HasWindow(DWORD process_id) {
  WindowSearch search{process_id, false};
  EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  // nDebugStringLength counts characters, the terminating NUL included.
  const size_t unit = info.fUnicode ? 2 : 1;
  std::string raw(info.nDebugStringLength * unit, '\0');
  SIZE_T read = 0;
  if (raw.empty() ||
      !ReadProcessMemory(process, info.lpDebugStringData, &raw[0], raw.size(), &read))
    return std::string();
  raw.resize(read);
  if (!info.fUnicode) return raw.substr(0, raw.find('\0'));
  std::string text;  // the tool writes ANSI; keep a wide text readable anyway
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    const unsigned code =
        static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8);
    if (code == 0) break;
    text += code < 128 ? static_cast<char>(code) : '?';
  }
  return text;
}

std::string Describe(const RegValue& value) {
  return "type " + std::to_string(value.type) + " \"" + Escaped(value.data) + "\"";
}

std::string Describe(const FileEntry& entry) {
  if (entry.directory) return "<folder> attributes " + std::to_string(entry.attributes);
  return "attributes " + std::to_string(entry.attributes) + " time " +
         std::to_string(entry.last_write) + " \"" + Escaped(entry.bytes) + "\"";
}

// One line per key and per value, each with its full path, so that a line
// that differs between two snapshots says on its own where it belongs.
std::vector<std::string> SnapshotLines(const std::string& prefix, const RegistrySnapshot& s) {
  if (!s.exists) return {prefix + " <missing>"};
  std::vector<std::string> lines;
  for (const auto& key : s.keys) {
    const std::string path = key.first.empty() ? prefix : prefix + "\\" + key.first;
    lines.push_back("[" + path + "]");
    for (const auto& value : key.second)
      lines.push_back(path + " \"" + Escaped(value.first) + "\" = " + Describe(value.second));
  }
  return lines;
}

std::vector<std::string> SnapshotLines(const StateSnapshot& s) {
  std::vector<std::string> lines;
  for (const auto& part : {std::make_pair("HKCU\\" + std::string(kBorlandKey), &s.user_borland),
                           std::make_pair("HKLM\\" + std::string(kBorlandKey), &s.machine_borland),
                           std::make_pair("HKLM\\" + std::string(kWinHelpKey), &s.win_help)}) {
    const std::vector<std::string> more = SnapshotLines(part.first, *part.second);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  for (const auto& file : s.scratch)
    lines.push_back(Scratch(file.first) + ": " + Describe(file.second));
  return lines;
}

// How long one run may take before it counts as hung.
const DWORD kRunTimeoutMs = 60000;

}  // namespace

// --- State reset -----------------------------------------------------------

void ResetState() {
  DeleteKeyTree(HKEY_CURRENT_USER, kBorlandKey);
  DeleteKeyTree(HKEY_LOCAL_MACHINE, kBorlandKey);
  CreateKey(HKEY_LOCAL_MACHINE, kWinHelpKey);
  for (const std::string& name : ValueNames(HKEY_LOCAL_MACHINE, kWinHelpKey)) {
    if (IsResetHelpValue(name)) DeleteValue(HKEY_LOCAL_MACHINE, kWinHelpKey, name);
  }
  DeleteTree(ScratchDir());
  MakeDirs(ScratchDir());
}

// --- Paths -----------------------------------------------------------------

std::string ScratchDir() { return "C:\\qvnTest"; }
std::string Scratch(const std::string& relative) { return ScratchDir() + "\\" + relative; }
std::string TestExeDir() { return ExeDir(); }
std::string ToolPath() { return ExeDir() + "\\qvnSetup.exe"; }

// --- Registry --------------------------------------------------------------

RegValue Sz(const std::string& text) { return RegValue{REG_SZ, text + '\0'}; }

void PrintTo(const RegValue& value, std::ostream* os) { *os << Describe(value); }

void CreateKey(HKEY root, const std::string& key) {
  Key created;
  const LONG rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  created.out(), nullptr);
  if (rc != ERROR_SUCCESS) Fail("cannot create " + RootName(root) + key, rc);
}

bool KeyExists(HKEY root, const std::string& key) {
  Key opened;
  return OpenKey(root, key, KEY_READ, &opened);
}

void DeleteKeyTree(HKEY root, const std::string& key) {
  const size_t slash = key.find_last_of('\\');
  if (slash == std::string::npos) {
    DeleteKeyTreeBelow(root, key);
    return;
  }
  Key parent;
  if (!OpenKey(root, key.substr(0, slash), KEY_ALL_ACCESS, &parent)) return;
  DeleteKeyTreeBelow(parent.get(), key.substr(slash + 1));
}

void PutValue(HKEY root, const std::string& key, const std::string& name, DWORD type,
              const std::string& bytes) {
  Key opened;
  LONG rc = RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, opened.out(),
                            nullptr);
  if (rc != ERROR_SUCCESS) Fail("cannot create " + RootName(root) + key, rc);
  rc =
      RegSetValueExA(opened.get(), name.c_str(), 0, type,
                     reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  if (rc != ERROR_SUCCESS) Fail("cannot set " + RootName(root) + key + " " + name, rc);
}

void PutString(HKEY root, const std::string& key, const std::string& name,
               const std::string& text) {
  PutValue(root, key, name, REG_SZ, text + '\0');
}

void DeleteValue(HKEY root, const std::string& key, const std::string& name) {
  Key opened;
  if (!OpenKey(root, key, KEY_ALL_ACCESS, &opened)) return;
  const LONG rc = RegDeleteValueA(opened.get(), name.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
    Fail("cannot delete " + RootName(root) + key + " " + name, rc);
}

std::optional<RegValue> ReadValue(HKEY root, const std::string& key, const std::string& name) {
  Key opened;
  if (!OpenKey(root, key, KEY_READ, &opened)) return std::nullopt;
  DWORD type = REG_NONE, size = 0;
  LONG rc = RegQueryValueExA(opened.get(), name.c_str(), nullptr, &type, nullptr, &size);
  if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (rc != ERROR_SUCCESS) Fail("cannot read " + RootName(root) + key + " " + name, rc);
  std::string data(size, '\0');
  rc = RegQueryValueExA(opened.get(), name.c_str(), nullptr, &type,
                        reinterpret_cast<BYTE*>(data.empty() ? nullptr : &data[0]), &size);
  if (rc != ERROR_SUCCESS) Fail("cannot read " + RootName(root) + key + " " + name, rc);
  data.resize(size);
  return RegValue{type, data};
}

std::vector<std::string> ValueNames(HKEY root, const std::string& key) {
  std::vector<std::string> names;
  for (const auto& value : Values(root, key)) names.push_back(value.first);
  return names;
}

std::vector<std::pair<std::string, RegValue>> Values(HKEY root, const std::string& key) {
  Key opened;
  if (!OpenKey(root, key, KEY_READ, &opened)) return {};
  return ValuesOf(opened.get());
}

RegistrySnapshot SnapshotKey(HKEY root, const std::string& key) {
  RegistrySnapshot snapshot;
  Key opened;
  if (!OpenKey(root, key, KEY_READ, &opened)) return snapshot;
  snapshot.exists = true;
  Snapshot(opened.get(), "", &snapshot);
  return snapshot;
}

void PrintTo(const RegistrySnapshot& snapshot, std::ostream* os) {
  for (const std::string& line : SnapshotLines("", snapshot)) *os << "\n  " << line;
}

// --- Files -----------------------------------------------------------------

void WriteFile(const std::string& path, const std::string& bytes) {
  const size_t slash = path.find_last_of('\\');
  if (slash != std::string::npos) MakeDirs(path.substr(0, slash));
  Handle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) Fail("cannot create " + path, GetLastError());
  DWORD written = 0;
  if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    Fail("cannot write " + path, GetLastError());
}

std::string ReadFile(const std::string& path) {
  Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) Fail("cannot open " + path, GetLastError());
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr))
      Fail("cannot read " + path, GetLastError());
    if (read == 0) break;
    bytes.append(buffer, read);
  }
  return bytes;
}

bool FileExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeDirs(const std::string& path) {
  if (path.empty() || DirectoryExists(path)) return;
  const size_t slash = path.find_last_of('\\');
  if (slash != std::string::npos && slash > 0 && path[slash - 1] != ':')
    MakeDirs(path.substr(0, slash));
  if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    Fail("cannot create folder " + path, GetLastError());
}

void DeleteFile(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!DeleteFileA(path.c_str())) Fail("cannot delete " + path, GetLastError());
}

void DeleteTree(const std::string& path) {
  if (!DirectoryExists(path)) return;
  {
    WIN32_FIND_DATAA data;
    Find find(path + "\\*", &data);
    if (find.valid()) {
      do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          DeleteTree(path + "\\" + name);
        else
          DeleteFile(path + "\\" + name);
      } while (find.Next(&data));
    }
  }
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!RemoveDirectoryA(path.c_str())) Fail("cannot delete folder " + path, GetLastError());
}

uint64_t LastWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
    Fail("cannot stat " + path, GetLastError());
  return Time(data.ftLastWriteTime);
}

void SetLastWriteTime(const std::string& path, uint64_t time) {
  Handle file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) Fail("cannot open " + path, GetLastError());
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(time);
  t.dwHighDateTime = static_cast<DWORD>(time >> 32);
  if (!SetFileTime(file.get(), nullptr, nullptr, &t)) Fail("cannot touch " + path, GetLastError());
}

FileSnapshot SnapshotFiles(const std::string& folder) {
  FileSnapshot snapshot;
  SnapshotFilesBelow(folder, "", &snapshot);
  return snapshot;
}

void PrintTo(const FileEntry& entry, std::ostream* os) { *os << Describe(entry); }

StateSnapshot SnapshotState() {
  StateSnapshot s;
  s.user_borland = SnapshotKey(HKEY_CURRENT_USER, kBorlandKey);
  s.machine_borland = SnapshotKey(HKEY_LOCAL_MACHINE, kBorlandKey);
  s.win_help = SnapshotKey(HKEY_LOCAL_MACHINE, kWinHelpKey);
  s.scratch = SnapshotFiles(ScratchDir());
  return s;
}

void PrintTo(const StateSnapshot& s, std::ostream* os) {
  for (const std::string& line : SnapshotLines(s)) *os << "\n  " << line;
}

::testing::AssertionResult SameState(const StateSnapshot& before, const StateSnapshot& after) {
  if (before == after) return ::testing::AssertionSuccess();
  const std::vector<std::string> a = SnapshotLines(before), b = SnapshotLines(after);
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  result << "the state changed (- before, + after):";
  for (const std::string& line : a)
    if (std::find(b.begin(), b.end(), line) == b.end()) result << "\n- " << line;
  for (const std::string& line : b)
    if (std::find(a.begin(), a.end(), line) == a.end()) result << "\n+ " << line;
  return result;
}

// --- Running the tool ------------------------------------------------------

ToolRun RunTool(const std::string& raw_arguments) {
  return RunToolRaw("\"" + ToolPath() + "\" " + raw_arguments);
}

ToolRun RunToolRaw(const std::string& command_line) { return RunProgram(ToolPath(), command_line); }

// The program runs as this process's debuggee, so that its OutputDebugStringA
// texts arrive here as debug events. The application name is passed apart
// from the command line, so the line reaches the program exactly as given,
// whatever its first token says.
ToolRun RunProgram(const std::string& program, const std::string& command_line) {
  std::string line = command_line;  // CreateProcessA may write into it
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                      nullptr, nullptr, &startup, &info))
    Fail("cannot start " + program, GetLastError());
  Handle process(info.hProcess), thread(info.hThread);

  ToolRun run;
  const DWORD started = GetTickCount();
  for (bool exited = false; !exited;) {
    DEBUG_EVENT event;
    if (!WaitForDebugEvent(&event, 1000)) {
      if (GetTickCount() - started > kRunTimeoutMs) {
        TerminateProcess(process.get(), 1);
        DebugActiveProcessStop(info.dwProcessId);
        Fail("the program hung: " + command_line, WAIT_TIMEOUT);
      }
      continue;
    }
    DWORD status = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        // The process and thread handles of this event belong to the system.
        if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        break;
      case OUTPUT_DEBUG_STRING_EVENT:
        run.debug_output += ReadDebugString(process.get(), event.u.DebugString);
        break;
      case EXCEPTION_DEBUG_EVENT:
        // The loader's initial breakpoint is ours to swallow; every other
        // exception goes back to the program's own handlers.
        if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
          status = DBG_EXCEPTION_NOT_HANDLED;
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        exited = true;
        break;
      default:
        break;
    }
    if (!exited && HasWindow(info.dwProcessId)) run.opened_window = true;
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
  }
  WaitForSingleObject(process.get(), kRunTimeoutMs);
  if (!GetExitCodeProcess(process.get(), &run.exit_code))
    Fail("no exit code of " + program, GetLastError());
  return run;
}

// --- The Unix side ---------------------------------------------------------

std::string UnixPath(const std::string& path) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!to_unix) return std::string();
  std::wstring wide(path.size() + 1, L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  char* unix_path = to_unix(wide.c_str());
  if (!unix_path) return std::string();
  const std::string result = unix_path;
  HeapFree(GetProcessHeap(), 0, unix_path);
  return result;
}

int RunUnix(const std::string& shell_command) {
  char temp[MAX_PATH];
  if (!GetTempPathA(sizeof temp, temp)) Fail("no temporary folder", GetLastError());
  const std::string done = std::string(temp) + "qvn-unix-" + std::to_string(GetCurrentProcessId()) +
                           "-" + std::to_string(GetTickCount()) + ".status";
  const std::string unix_done = UnixPath(done);
  if (unix_done.empty()) throw std::runtime_error("not under Wine: cannot run " + shell_command);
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
  Handle process(info.hProcess), thread(info.hThread);
  for (const DWORD started = GetTickCount(); !FileExists(done);) {
    if (GetTickCount() - started > kRunTimeoutMs)
      Fail("the Unix command did not finish: " + shell_command, WAIT_TIMEOUT);
    Sleep(10);
  }
  const std::string status = ReadFile(done);
  DeleteFile(done);
  return std::atoi(status.c_str());
}

}  // namespace e2e
}  // namespace qvn
