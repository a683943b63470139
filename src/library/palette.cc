#include "library/palette.h"

#include <vector>

#include "base/text.h"
#include "ide/run_state.h"
#include "ide/targets.h"
#include "registry/registry.h"

namespace qvn {

void RemovePalettePage(Platform& platform) {
  TRegistry reg(platform);
  if (!reg.OpenKey(IdeRegistryKey(IdeIndex) + PaletteKey)) return;
  const std::string product = platform.locale.AnsiUpperCase(ProductName);
  // Names are taken once, so that the deletions do not disturb the walk.
  std::vector<std::string> names;
  reg.GetValueNames(&names);
  for (const std::string& name : names)
    if (Pos(product, platform.locale.AnsiUpperCase(name)) > 0) reg.DeleteValue(name);
}

}  // namespace qvn
