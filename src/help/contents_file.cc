#include "help/contents_file.h"

#include "driver/command_line.h"
#include "platform/exceptions.h"
#include "platform/string_list.h"
#include "platform/text.h"

namespace qvn {

bool EditContentsFile(Platform& platform, const std::string& fileName, const std::string& line,
                      const std::string& anchor) {
  const bool uninstalling = ParamStr(platform.system, 2).empty();
  TStringList list;
  list.LoadFromFile(platform.files, fileName);
  const int i = list.IndexOf(platform.locale, line);
  bool changed = false;
  if (i < 0 && !uninstalling) {
    if (anchor.empty()) {
      list.Add(line);
    } else {
      const std::string upper_anchor = platform.locale.AnsiUpperCase(anchor);
      int k = list.Count();
      while (k > 0 && Pos(upper_anchor, platform.locale.AnsiUpperCase(list[k - 1])) == 0) --k;
      list.Insert(k, line);
    }
    changed = true;
  } else if (i >= 0 && uninstalling) {
    list.Delete(i);
    changed = true;
  }
  if (changed) {
    if (list.HeldNul())
      throw EStreamError(Format("Cannot rewrite file %s: it holds a NUL byte", {fileName}));
    list.SaveToFile(platform.files, fileName);
  }
  return changed;
}

}  // namespace qvn
