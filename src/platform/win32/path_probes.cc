// What the tool asks of paths that it only looks at and never changes: a
// file's attributes on a path that someone else chose, whether a path lies
// on a drive of this machine, and a path's long form.
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace qvn {

uint32_t Win32FileSystem::ProbeAttributes(const std::string& path) {
  // GetFileAttributesA takes no quality of service: a path that leads to a
  // pipe (a junction to \RPC Control and an object-manager link make any
  // name one) would let its server act as the tool, which may be the local
  // system account. Opened with SECURITY_IDENTIFICATION, such a server
  // can tell who asked and do nothing as him. Backup semantics open a
  // folder as well; the attributes alone are asked for, which no other
  // program's share mode refuses.
  ScopedHandle file(CreateFileA(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  if (!file.valid() || GetFileType(file.get()) != FILE_TYPE_DISK) return INVALID_FILE_ATTRIBUTES;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) return INVALID_FILE_ATTRIBUTES;
  return info.dwFileAttributes;
}

bool Win32FileSystem::OnLocalDrive(const std::string& path) {
  if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return false;
  const char letter = static_cast<char>(path[0] & ~0x20);
  if (letter < 'A' || letter > 'Z') return false;
  const char root[] = {letter, ':', '\\', '\0'};
  switch (GetDriveTypeA(root)) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM:
    case DRIVE_RAMDISK:
      return true;
    default:  // DRIVE_REMOTE, DRIVE_NO_ROOT_DIR, DRIVE_UNKNOWN
      return false;
  }
}

std::string Win32FileSystem::LongPathOf(const std::string& path) {
  if (path.empty()) return std::string();
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD size =
        GetLongPathNameA(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (size == 0) return std::string();
    if (size < buffer.size()) return std::string(buffer.data(), size);
    buffer.resize(size);
  }
}

}  // namespace qvn
