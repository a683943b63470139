#include "ide/run_state.h"

#include "ide/command_line.h"

namespace qvn {

uint8_t IdeIndex = 0;
std::string PackageDir;
std::string HelpDir;
bool Uninstalling = false;

void SetRunState(System& system, uint8_t index) {
  IdeIndex = index;
  PackageDir = ParamStr(system, 2);
  HelpDir = ParamStr(system, 3);
  // No argument can be empty, so HelpDir is always empty on uninstall.
  Uninstalling = PackageDir.empty();
}

}  // namespace qvn
