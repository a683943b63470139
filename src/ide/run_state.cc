#include "ide/run_state.h"

#include "ide/command_line.h"

namespace qvn {

uint8_t IdeIndex = 0;
std::string PackageDir;
std::string HelpDir;
bool Uninstalling = false;

void SetRunState(Process& process, uint8_t index) {
  IdeIndex = index;
  PackageDir = ParamStr(process, 2);
  HelpDir = ParamStr(process, 3);
  // No argument can be empty, so HelpDir is always empty on uninstall.
  Uninstalling = PackageDir.empty();
}

}  // namespace qvn
