#include "toolkit/files.h"

#include "platform/win32/handle.h"
#include "toolkit/failure.h"

namespace qvn {
namespace toolkit {

namespace {

// A FindFirstFileA search, closed with FindClose on every path.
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

}  // namespace

void WriteFile(const std::string& path, const std::string& bytes) {
  const size_t slash = path.find_last_of('\\');
  if (slash != std::string::npos) MakeDirs(path.substr(0, slash));
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) Fail("cannot create " + path, GetLastError());
  DWORD written = 0;
  if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    Fail("cannot write " + path, GetLastError());
}

std::string ReadFile(const std::string& path) {
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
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
  for (const WIN32_FIND_DATAA& entry : ListFolder(path)) {
    const std::string child = path + "\\" + entry.cFileName;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      DeleteTree(child);
    else
      DeleteFile(child);
  }
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!RemoveDirectoryA(path.c_str())) Fail("cannot delete folder " + path, GetLastError());
}

std::vector<WIN32_FIND_DATAA> ListFolder(const std::string& folder) {
  std::vector<WIN32_FIND_DATAA> entries;
  WIN32_FIND_DATAA data;
  Find find(folder + "\\*", &data);
  if (!find.valid()) return entries;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") entries.push_back(data);
  } while (find.Next(&data));
  return entries;
}

uint64_t FileTimeValue(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

uint64_t LastWriteTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
    Fail("cannot stat " + path, GetLastError());
  return FileTimeValue(data.ftLastWriteTime);
}

void SetLastWriteTime(const std::string& path, uint64_t time) {
  ScopedHandle file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) Fail("cannot open " + path, GetLastError());
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(time);
  t.dwHighDateTime = static_cast<DWORD>(time >> 32);
  if (!SetFileTime(file.get(), nullptr, nullptr, &t)) Fail("cannot touch " + path, GetLastError());
}

}  // namespace toolkit
}  // namespace qvn
