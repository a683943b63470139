// The user's profile folder as Windows records it for the token's user
// (ProfileList, in HKEY_LOCAL_MACHINE), never as the environment, which is
// the caller's, says: where his VirtualStore and his own Windows Help
// indexes lie.
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/platform.h"
#include "platform/win32/security.h"
#include "platform/win32/user_token.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace {

// ProfileImagePath as Windows writes it: a folder, or one that begins with
// %SystemDrive% or %SystemRoot%. Those two come from the system, not from
// the environment, which is the caller's.
std::string ExpandProfilePath(const std::string& path) {
  char windows[MAX_PATH];
  const UINT length = GetSystemWindowsDirectoryA(windows, MAX_PATH);
  if (length < 2 || length >= MAX_PATH || windows[1] != ':') return std::string();
  static const char kDrive[] = "%SYSTEMDRIVE%";
  static const char kRoot[] = "%SYSTEMROOT%";
  std::string expanded = path;
  // The names in any letter case, ASCII alone.
  const auto starts = [&expanded](const char* name, size_t size) {
    if (expanded.size() < size) return false;
    for (size_t i = 0; i < size; ++i) {
      const char c = expanded[i];
      if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != name[i]) return false;
    }
    return true;
  };
  if (starts(kDrive, sizeof kDrive - 1))
    expanded.replace(0, sizeof kDrive - 1, windows, 2);
  else if (starts(kRoot, sizeof kRoot - 1))
    expanded.replace(0, sizeof kRoot - 1, windows, length);
  return expanded.find('%') == std::string::npos ? expanded : std::string();
}

}  // namespace

std::string Win32System::UserProfileFolder() {
  // The tool's user and his profile stay the same for the run.
  if (!profile_folder_) profile_folder_ = RecordedProfileFolder();
  return *profile_folder_;
}

std::string Win32System::RecordedProfileFolder() {
  PSID sid = nullptr;
  if (OwnUser(&sid) != ERROR_SUCCESS || !IsValidSid(sid)) return std::string();
  const std::string key =
      "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + SidText(sid);
  // The 64-bit view where there is one; Windows 2000 knows no such flag.
  HKEY profile = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                    &profile) != ERROR_SUCCESS &&
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &profile) != ERROR_SUCCESS)
    return std::string();
  std::string path;
  DWORD type = 0, size = 0;
  LONG status = RegQueryValueExA(profile, "ProfileImagePath", nullptr, &type, nullptr, &size);
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    path.assign(size + 1, '\0');
    DWORD got = size;
    status = RegQueryValueExA(profile, "ProfileImagePath", nullptr, &type,
                              reinterpret_cast<BYTE*>(&path[0]), &got);
    if (status == ERROR_SUCCESS) {
      path.resize(got);
      break;
    }
    size = got > size ? got : size * 2 + 2;
  }
  RegCloseKey(profile);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::string();
  path.resize(strnlen(path.c_str(), path.size()));
  return ExpandProfilePath(path);
}

}  // namespace qvn
