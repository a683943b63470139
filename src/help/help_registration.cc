#include "help/help_registration.h"

#include <string>

#include "help/contents_file.h"
#include "ide/run_state.h"
#include "ide/targets.h"
#include "registry/registry.h"

namespace qvn {
namespace {
constexpr char kWindowsHelpKey[] = "Software\\Microsoft\\Windows\\Help";

// Writes or deletes the product's Windows Help values and returns the IDE's
// help base path, empty when the key or the IDE's value is not there. The
// registry object is freed before the caller touches any file.
std::string RegisterWithWindowsHelp(Platform& platform, const std::string& ide_base_name) {
  TRegistry reg(platform.registry);
  reg.SetRootKey(RootKey::kLocalMachine);
  if (!reg.OpenKey(kWindowsHelpKey)) return std::string();
  for (const char* name : {HelpFileName, ContentsFileName, TocFileName}) {
    if (Uninstalling)
      reg.DeleteValue(name);
    else
      reg.WriteString(name, HelpDir);
  }
  const std::string ide_help_dir = reg.ReadString(ide_base_name + ".hlp");
  return ide_help_dir.empty() ? std::string() : ide_help_dir + "\\" + ide_base_name;
}
}  // namespace

void RegisterHelp(Platform& platform) {
  const std::string base_name = IdeHelpBaseName(IdeIndex);
  const std::string HelpBase = RegisterWithWindowsHelp(platform, base_name);
  if (HelpBase.empty()) return;

  // Delphi 4 keeps its contents and index in one ".cnt" file.
  const bool delphi4 = IdeIndex == 0;
  const std::string contents_file = HelpBase + (delphi4 ? ".cnt" : ".ohc");
  const std::string index_file = HelpBase + (delphi4 ? ".cnt" : ".ohi");
  const std::string link_file = HelpBase + (delphi4 ? ".cfg" : ".ohl");
  const std::string IncludeTarget = delphi4 ? HelpBase + ".cfg" : base_name + ".ohl";

  // All three, in this order, whatever the earlier ones returned.
  bool changed =
      EditContentsFile(platform, contents_file, std::string(":Include ") + TocFileName, "INCLUDE");
  changed |= EditContentsFile(platform, index_file,
                              std::string(":Index ") + HelpIndexTitle + HelpFileName, "INDEX");
  changed |= EditContentsFile(platform, link_file, std::string(":Link ") + HelpFileName, "");
  if (changed) platform.files.DeleteFile(HelpBase + ".gid");

  if (!Uninstalling)
    EditContentsFile(platform, HelpDir + "\\" + ContentsFileName, ":INCLUDE " + IncludeTarget,
                     "TITLE");
}

}  // namespace qvn
