// Implementation here must contain only Win32 specific code.
#include <cstdint>
#include <string>

#include "platform/win32/handle.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace {

// A file the tool writes, opened shared with nobody.
class Win32WritableFile : public WritableFile {
 public:
  explicit Win32WritableFile(HANDLE handle) : file_(handle) {}

  size_t Write(const char* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 20));
      DWORD chunk = 0;
      if (!WriteFile(file_.get(), data + done, want, &chunk, nullptr) || chunk == 0) break;
      done += chunk;
    }
    return done;
  }

  bool Flush() override { return FlushFileBuffers(file_.get()) != 0; }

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

}  // namespace

long Win32FileSystem::ReadWholeFile(const std::string& path, std::string* contents) {
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return static_cast<long>(GetLastError());
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) return static_cast<long>(GetLastError());
  // A file larger than memory can hold is refused rather than read cut
  // short, which a rewrite would then make permanent.
  if (static_cast<uint64_t>(size.QuadPart) >= SIZE_MAX) return ERROR_NOT_ENOUGH_MEMORY;
  contents->assign(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < contents->size()) {
    DWORD chunk = 0;
    DWORD want = static_cast<DWORD>(contents->size() - done);
    if (!ReadFile(file.get(), &(*contents)[done], want, &chunk, nullptr))
      return static_cast<long>(GetLastError());
    if (chunk == 0) break;
    done += chunk;
  }
  contents->resize(done);
  return ERROR_SUCCESS;
}

uint32_t Win32FileSystem::GetFileAttributes(const std::string& path) {
  return ::GetFileAttributesA(path.c_str());
}

bool Win32FileSystem::DeleteFile(const std::string& path) {
  return ::DeleteFileA(path.c_str()) != 0;
}

long Win32FileSystem::CheckWritable(const std::string& path) {
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid() ? ERROR_SUCCESS : static_cast<long>(GetLastError());
}

long Win32FileSystem::CreateTempFile(const std::string& near_path, std::string* temp_path,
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
      return static_cast<long>(error);
  }
  return ERROR_FILE_EXISTS;
}

long Win32FileSystem::ReplaceFile(const std::string& target, const std::string& replacement) {
  // MoveFileExA over ReplaceFileA: a rename either happens or not, where
  // ReplaceFileA can fail half-way with the target gone.
  const DWORD attributes = ::GetFileAttributesA(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    const DWORD copied = attributes & kCopiedAttributes;
    if (!SetFileAttributesA(replacement.c_str(), copied ? copied : FILE_ATTRIBUTE_NORMAL))
      return static_cast<long>(GetLastError());
  }
  if (!MoveFileExA(replacement.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return static_cast<long>(GetLastError());
  return ERROR_SUCCESS;
}

}  // namespace qvn
