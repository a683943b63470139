#include "model/list_edit.h"

#include "base/exceptions.h"
#include "base/text.h"
#include "ide/command_line.h"
#include "model/string_list.h"

namespace qvn {

bool EditContentsFileAsList(Platform& platform, const std::string& file_name,
                            const std::string& line, const std::string& anchor,
                            BeforeReplace* before) {
  const bool uninstalling = ParamStr(platform.process, 2).empty();
  TStringList list;
  list.LoadFromFile(platform.files, file_name);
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
      throw EStreamError(Format("Cannot rewrite file %s: it holds a NUL byte", {file_name}));
    list.SaveToFile(platform.files, file_name, before);
  }
  return changed;
}

}  // namespace qvn
