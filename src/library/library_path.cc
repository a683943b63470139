#include "library/library_path.h"

#include "ide/run_state.h"
#include "ide/targets.h"
#include "registry/registry.h"

namespace qvn {

void EditLibraryPath(Platform& platform, const std::string& value_name, const std::string& dir,
                     bool add) {
  TRegistry reg(platform.registry);
  if (!reg.OpenKey(IdeRegistryKey(IdeIndex) + LibraryKey)) return;
  std::string list = reg.ReadString(value_name);
  list = add ? list + ";" + dir : RemoveLibraryPathEntry(platform.locale, list, dir);
  reg.WriteString(value_name, list);
}

std::string RemoveLibraryPathEntry(Locale& locale, const std::string& list,
                                   const std::string& dir) {
  if (dir.empty()) return list;
  const std::string wanted = locale.AnsiUpperCase(dir);
  // Entries from the back; the tool only ever appends, so the last equal
  // entry is the one it added. The loop stops before the first entry, which
  // has no ";" in front of it.
  size_t end = list.size();
  for (size_t semicolon = list.rfind(';'); semicolon != std::string::npos;
       semicolon = semicolon == 0 ? std::string::npos : list.rfind(';', semicolon - 1)) {
    const std::string entry = list.substr(semicolon + 1, end - semicolon - 1);
    if (locale.AnsiUpperCase(entry) == wanted) return list.substr(0, semicolon) + list.substr(end);
    end = semicolon;
  }
  return list;
}

std::string SourceDirOf(const std::string& dir) {
  size_t slash = dir.rfind('\\');
  if (slash == std::string::npos) return "";
  return dir.substr(0, slash + 1) + SourceDirName;
}

}  // namespace qvn
