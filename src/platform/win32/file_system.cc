#include <cstdint>
#include <string>

#include "platform/win32/handle.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace {

// A file the tool writes.
class Win32WritableFile : public WritableFile {
 public:
  explicit Win32WritableFile(HANDLE handle) : file_(handle) {}

  Win32Error Write(const char* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 20));
      DWORD chunk = 0;
      if (!WriteFile(file_.get(), data + done, want, &chunk, nullptr)) return GetLastError();
      if (chunk == 0) return ERROR_DISK_FULL;
      done += chunk;
    }
    return ERROR_SUCCESS;
  }

  Win32Error Flush() override {
    return FlushFileBuffers(file_.get()) ? ERROR_SUCCESS : GetLastError();
  }

 private:
  ScopedHandle file_;
};

// The path up to and including its last separator, found character by
// character: on a double-byte code page the second byte of a character can
// be that of a backslash.
std::string DirectoryOf(const std::string& path) {
  size_t end = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' || path[i] == '/')
      end = i + 1;
    else if (IsDBCSLeadByte(static_cast<BYTE>(path[i])))
      ++i;
  }
  return path.substr(0, end);
}

// The attributes a replacement takes over; read-only never (such a target
// is refused before), and none that only the file system itself sets.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The full path of path; *name_at is where its last component starts
// (npos when it names a folder, ending in a backslash).
std::string FullPath(const std::string& path, size_t* name_at) {
  std::string full(MAX_PATH, '\0');
  for (;;) {
    char* name = nullptr;
    const DWORD size =
        GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), &full[0], &name);
    if (size == 0) return std::string();
    if (size < full.size()) {
      *name_at = name ? static_cast<size_t>(name - full.data()) : std::string::npos;
      full.resize(size);
      return full;
    }
    full.assign(size, '\0');
  }
}

// The path of an open file or folder as the system resolved it, every
// link followed; empty where the system cannot say. GetFinalPathNameByHandleA
// is looked up at run time, as Windows before Vista lacks it; there the
// reparse point attribute alone tells a link.
std::string FinalPath(HANDLE handle) {
  using GetFinalPath = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
  // Through void*, as a FARPROC has another signature than the export.
  static const auto get_final_path = reinterpret_cast<GetFinalPath>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
  if (!get_final_path) return std::string();
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD size = get_final_path(handle, &path[0], static_cast<DWORD>(path.size()), 0);
    if (size == 0) return std::string();
    if (size < path.size()) return path.substr(0, size);
    path.assign(size + 1, '\0');
  }
}

// The name under which the folder lists the last component of full: a
// link's own name, and the long form of a short one.
std::string ListedName(const std::string& full) {
  WIN32_FIND_DATAA data;
  const HANDLE find = FindFirstFileA(full.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return std::string();
  FindClose(find);
  return data.cFileName;
}

}  // namespace

Win32Error Win32FileSystem::ReadWholeFile(const std::string& path, std::string* contents) {
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return static_cast<Win32Error>(GetLastError());
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) return static_cast<Win32Error>(GetLastError());
  // A file larger than memory can hold is refused rather than read cut
  // short, which a rewrite would then make permanent.
  if (static_cast<uint64_t>(size.QuadPart) >= SIZE_MAX) return ERROR_NOT_ENOUGH_MEMORY;
  contents->assign(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < contents->size()) {
    DWORD chunk = 0;
    DWORD want = static_cast<DWORD>(contents->size() - done);
    if (!ReadFile(file.get(), &(*contents)[done], want, &chunk, nullptr))
      return static_cast<Win32Error>(GetLastError());
    if (chunk == 0) break;
    done += chunk;
  }
  contents->resize(done);
  return ERROR_SUCCESS;
}

uint32_t Win32FileSystem::GetFileAttributes(const std::string& path) {
  return ::GetFileAttributesA(path.c_str());
}

Win32Error Win32FileSystem::DeleteFile(const std::string& path) {
  return ::DeleteFileA(path.c_str()) ? ERROR_SUCCESS : GetLastError();
}

Win32Error Win32FileSystem::CheckWritable(const std::string& path) {
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid() ? ERROR_SUCCESS : static_cast<Win32Error>(GetLastError());
}

Win32Error Win32FileSystem::CreateTempFile(const std::string& near_path, std::string* temp_path,
                                           std::unique_ptr<WritableFile>* file) {
  // "~" and a number, no longer than the target's own name: a target path
  // that Windows takes (below MAX_PATH) is never refused for the longer
  // path of its temporary file.
  const std::string dir = DirectoryOf(near_path);
  const size_t room = near_path.size() - dir.size();
  for (unsigned number = 1; number <= 1000; ++number) {
    std::string name = "~" + std::to_string(number);
    if (name.size() > room) {
      if (number > 1 || room == 0) break;
      name = "~";  // a target name of one character
    }
    const std::string path = dir + name;
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      file->reset(new Win32WritableFile(handle));
      *temp_path = path;
      return ERROR_SUCCESS;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      return static_cast<Win32Error>(error);
  }
  return ERROR_FILE_EXISTS;
}

Win32Error Win32FileSystem::ReplaceFile(const std::string& target, const std::string& replacement) {
  // MoveFileExA over ReplaceFileA: a rename either happens or not, where
  // ReplaceFileA can fail half-way with the target gone.
  const DWORD attributes = ::GetFileAttributesA(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    const DWORD copied = attributes & kCopiedAttributes;
    const DWORD wanted = copied ? copied : FILE_ATTRIBUTE_NORMAL;
    // Most often the new file has them already (archive alone): asking
    // costs no file open, setting does.
    if (::GetFileAttributesA(replacement.c_str()) != wanted &&
        !SetFileAttributesA(replacement.c_str(), wanted))
      return static_cast<Win32Error>(GetLastError());
  }
  if (!MoveFileExA(replacement.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return static_cast<Win32Error>(GetLastError());
  return ERROR_SUCCESS;
}

}  // namespace qvn

namespace qvn {

Win32Error Win32FileSystem::OpenToAppend(const std::string& path,
                                         std::unique_ptr<WritableFile>* file) {
  size_t name_at = std::string::npos;
  const std::string full = FullPath(path, &name_at);
  if (full.empty()) return static_cast<Win32Error>(GetLastError());
  if (name_at == std::string::npos || name_at == 0) return ERROR_PATH_NOT_FOUND;
  // The folder first, links in it followed (they are on the way, not the
  // file): what the file's own path resolves to is checked against it.
  const std::string folder = full.substr(0, name_at);
  ScopedHandle dir(CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!dir.valid()) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : static_cast<Win32Error>(error);
  }

  // Only appending: every write goes to the end, whatever another writer did.
  constexpr DWORD kAccess = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  // CREATE_NEW follows no link, not even one to nothing, so only a name
  // that is free makes a new file; an existing name is opened as it is.
  HANDLE handle =
      CreateFileA(full.c_str(), kAccess, FILE_SHARE_READ, nullptr, CREATE_NEW, kFlags, nullptr);
  if (handle == INVALID_HANDLE_VALUE &&
      (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS))
    handle = CreateFileA(full.c_str(), kAccess, FILE_SHARE_READ, nullptr, OPEN_EXISTING, kFlags,
                         nullptr);
  ScopedHandle opened(handle);
  if (!opened.valid()) return static_cast<Win32Error>(GetLastError());

  // What was opened: a regular file of its own, not a device or a link.
  if (GetFileType(opened.get()) != FILE_TYPE_DISK) return ERROR_CANT_ACCESS_FILE;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(opened.get(), &info))
    return static_cast<Win32Error>(GetLastError());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ERROR_CANT_ACCESS_FILE;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
  // Windows refuses to write a read-only file; Wine, run as root, would not.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
  if (info.nNumberOfLinks != 1) return ERROR_TOO_MANY_LINKS;
  // Wine opens what a Unix symbolic link points to, whatever the flag
  // says, and shows no reparse point: the file opened then lies elsewhere
  // than the folder's entry of that name.
  const std::string final_dir = FinalPath(dir.get());
  const std::string final_file = FinalPath(opened.get());
  if (!final_dir.empty() && !final_file.empty()) {
    const std::string expected =
        final_dir + (final_dir.back() == '\\' ? "" : "\\") + ListedName(full);
    if (lstrcmpiA(expected.c_str(), final_file.c_str()) != 0) return ERROR_CANT_ACCESS_FILE;
  }
  file->reset(new Win32WritableFile(opened.release()));
  return ERROR_SUCCESS;
}

}  // namespace qvn
