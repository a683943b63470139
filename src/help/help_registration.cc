#include "help/help_registration.h"

#include <string>

#include "help/contents_file.h"
#include "ide/run_state.h"
#include "ide/targets.h"
#include "registry/registry.h"

namespace qvn {
namespace {
constexpr char kWindowsHelpKey[] = "Software\\Microsoft\\Windows\\Help";

bool IsFile(FileSystem& files, const std::string& path) {
  const uint32_t attributes = files.GetFileAttributes(path);
  return attributes != kInvalidFileAttributes && !(attributes & kFileAttributeDirectory);
}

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

  const IdeHelpFiles help_files = IdeHelpFilesOf(IdeIndex);
  const struct {
    const char* extension;
    std::string line;
    const char* anchor;
  } edits[] = {
      {help_files.contents, std::string(":Include ") + TocFileName, "INCLUDE"},
      {help_files.index, std::string(":Index ") + HelpIndexTitle + HelpFileName, "INDEX"},
      {help_files.link, std::string(":Link ") + HelpFileName, ""},
  };
  const std::string IncludeTarget = IdeIncludeTarget(IdeIndex, HelpBase);

  // All three, in this order, whatever the earlier ones returned.
  bool changed = false;
  bool file_changed[3] = {};
  for (int i = 0; i < 3; ++i) {
    file_changed[i] =
        EditContentsFile(platform, HelpBase + edits[i].extension, edits[i].line, edits[i].anchor);
    changed |= file_changed[i];
  }
  if (changed) platform.files.DeleteFile(HelpBase + ".gid");

  // Once the IDE or Windows Help, run without elevation, wrote one of these
  // files under a protected folder, Windows keeps the user's copy in the
  // VirtualStore and the IDE reads that copy from then on. The copies there
  // are edited by the same rules; none is ever made. Their ".gid" goes when
  // a file that the user's Windows Help reads changed: a copy, or a real
  // file that no copy hides.
  const std::string store_base = VirtualStoreCopyOf(platform, HelpBase);
  if (!store_base.empty()) {
    bool stale = false;
    for (int i = 0; i < 3; ++i) {
      const std::string copy = store_base + edits[i].extension;
      if (IsFile(platform.files, copy))
        stale |= EditContentsFile(platform, copy, edits[i].line, edits[i].anchor);
      else
        stale |= file_changed[i];
    }
    if (stale) platform.files.DeleteFile(store_base + ".gid");
  }

  if (!Uninstalling)
    EditContentsFile(platform, HelpDir + "\\" + ContentsFileName, ":INCLUDE " + IncludeTarget,
                     "TITLE");
}

std::string VirtualStoreCopyOf(Platform& platform, const std::string& path) {
  // Only paths on a drive are virtualised: C:\X\Y has its copy in
  // %LOCALAPPDATA%\VirtualStore\X\Y.
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return "";
  const std::string local = platform.system.EnvironmentVariable("LOCALAPPDATA");
  if (local.empty()) return "";
  return local + "\\VirtualStore" + path.substr(2);
}

}  // namespace qvn
