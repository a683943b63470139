#include "platform/paths.h"

namespace qvn {
namespace {

// Where the last backslash of path is, read character by character; npos
// where it has none.
size_t LastBackslash(Locale& locale, const std::string& path) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\')
      last = i;
    else if (locale.IsLeadByte(path[i]))
      ++i;
  }
  return last;
}

}  // namespace

std::string FolderOf(Locale& locale, const std::string& path) {
  const size_t slash = LastBackslash(locale, path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string JoinPath(Locale& locale, const std::string& folder, const std::string& name) {
  const bool ends_in_backslash =
      !folder.empty() && LastBackslash(locale, folder) == folder.size() - 1;
  return folder + (ends_in_backslash ? "" : "\\") + name;
}

std::string VolumeRootOf(const std::string& full) {
  if (full.size() >= 3 && full[1] == ':' && full[2] == '\\') return full.substr(0, 2);
  if (full.compare(0, 2, "\\\\") != 0) return std::string();
  size_t at = full.find('\\', 2);
  if (at == std::string::npos) return std::string();
  at = full.find('\\', at + 1);
  return at == std::string::npos ? std::string() : full.substr(0, at);
}

bool SameAsciiBlind(const char* a, const char* b, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace qvn
