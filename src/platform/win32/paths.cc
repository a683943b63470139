#include "platform/win32/paths.h"

namespace qvn {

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

std::string FullOf(const std::string& path) {
  size_t name_at = std::string::npos;
  return FullPath(path, &name_at);
}

}  // namespace qvn
