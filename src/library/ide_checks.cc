#include "library/ide_checks.h"

#include <vector>

#include "base/exceptions.h"
#include "base/text.h"
#include "ide/run_state.h"
#include "ide/targets.h"
#include "platform/paths.h"
#include "registry/registry.h"

namespace qvn {

std::string IdeBinDir(Platform& platform) {
  TRegistry reg(platform);
  reg.SetRootKey(RootKey::kLocalMachine);
  if (!reg.OpenKeyReadOnly(IdeRegistryKey(IdeIndex))) return "";
  std::string root;
  try {
    root = reg.ReadString(RootDirValue);
  } catch (const ERegistryException&) {
    return "";
  }
  return root.empty() ? "" : JoinPath(platform.locale, root, "Bin");
}

void ReportRunningIde(Platform& platform) {
  const std::string bin = IdeBinDir(platform);
  if (bin.empty()) return;
  const std::string program = IdeProgramName(IdeIndex);
  std::vector<RunningProcess> processes;
  if (platform.running.FindProcesses(program, &processes) != kErrorSuccess) return;
  if (processes.empty()) return;
  // Every IDE of the family has a program of one of two names: only the
  // folder tells which IDE runs. The process list gives it in its long
  // form, which a RootDir written in 8.3 names (C:\PROGRA~1\...) is not;
  // every such name holds a "~", and only then is the disk asked.
  std::string program_path = JoinPath(platform.locale, bin, program);
  if (program_path.find('~') != std::string::npos) {
    const std::string long_path = platform.files.LongPathOf(program_path);
    if (!long_path.empty()) program_path = long_path;
  }
  const std::string wanted = platform.locale.AnsiUpperCase(program_path);
  for (const RunningProcess& process : processes) {
    if (!process.own_user || platform.locale.AnsiUpperCase(process.path) != wanted) continue;
    platform.warnings.Warn(
        Format("%s is running (process %s, %s); it may write its own settings back when it closes, "
               "over what this run changed: close it and %s again.",
               {IdeName(IdeIndex), std::to_string(process.id), process.path,
                Uninstalling ? "uninstall" : "install"}));
  }
}

}  // namespace qvn
