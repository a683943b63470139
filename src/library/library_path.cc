#include "library/library_path.h"

#include "base/text.h"
#include "ide/run_state.h"
#include "ide/targets.h"
#include "registry/registry.h"

namespace qvn {

void EditLibraryPath(Platform& platform, const std::string& value_name, const std::string& dir,
                     bool add) {
  TRegistry reg(platform);
  if (!reg.OpenKey(IdeRegistryKey(IdeIndex) + LibraryKey)) return;
  const std::u16string wide_dir = platform.locale.AnsiToWide(dir);
  std::u16string list = reg.ReadStringW(value_name);
  list = add ? list + u";" + wide_dir : RemoveLibraryPathEntry(platform.locale, list, wide_dir);
  reg.WriteStringW(value_name, list);
}

std::u16string RemoveLibraryPathEntry(Locale& locale, const std::u16string& list,
                                      const std::u16string& dir) {
  if (dir.empty()) return list;
  const std::u16string wanted = locale.WideUpperCase(dir);
  // Entries from the back; the tool only ever appends, so the last equal
  // entry is the one it added. The loop stops before the first entry, which
  // has no ";" in front of it.
  size_t end = list.size();
  for (size_t semicolon = list.rfind(u';'); semicolon != std::u16string::npos;
       semicolon = semicolon == 0 ? std::u16string::npos : list.rfind(u';', semicolon - 1)) {
    const std::u16string entry = list.substr(semicolon + 1, end - semicolon - 1);
    if (locale.WideUpperCase(entry) == wanted) return list.substr(0, semicolon) + list.substr(end);
    end = semicolon;
  }
  return list;
}

std::string SourceDirOf(Platform& platform, const std::string& dir) {
  const size_t slash = LastCharIndex(platform.locale, dir, '\\');
  if (slash == std::string::npos) return "";
  return dir.substr(0, slash + 1) + SourceDirName;
}

}  // namespace qvn
