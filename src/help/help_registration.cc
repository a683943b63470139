#include "help/help_registration.h"

#include <memory>
#include <string>

#include "base/exceptions.h"
#include "base/user_rights.h"
#include "help/contents_file.h"
#include "ide/run_state.h"
#include "ide/targets.h"
#include "platform/error_codes.h"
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

struct HelpEdit {
  const char* extension;
  std::string line;
  const char* anchor;
};

// Once the IDE or Windows Help, run without elevation, wrote one of the
// IDE's files under a protected folder, Windows keeps the user's copy in
// his VirtualStore and the IDE reads that copy from then on. The copies
// there are edited by the same rules; none is ever made. Their ".gid" goes
// when a file that the user's Windows Help reads changed: a copy, or a real
// file that no copy hides.
//
// All of it lies in the user's profile, where he can plant links: it is
// touched with his rights only, with links below the profile refused, and
// left alone when those rights cannot be had. A copy that cannot be
// edited is the user's own business and ends nothing: it is named in the
// debugger output and the run goes on.
void EditVirtualStoreCopies(Platform& platform, const std::string& HelpBase,
                            const HelpEdit (&edits)[3], const bool (&file_changed)[3]) {
  const std::string store_base = VirtualStoreCopyOf(platform, HelpBase);
  if (store_base.empty()) return;
  {
    std::unique_ptr<Impersonation> acting;
    const Win32Error error = platform.system.ActAsStandardUser(&acting);
    if (error != kErrorSuccess) {
      platform.system.DebugOutput("qvnSetup: the VirtualStore copies of " + HelpBase +
                                  " are left alone: cannot act with a standard user's rights. " +
                                  platform.system.SystemErrorMessage(error));
      return;
    }
  }
  platform.files.RefuseLinksBelow(platform.system.UserProfileFolder());
  UserFileSystem user_files(platform.files, platform.system);
  Platform user{platform.registry, user_files, platform.locale, platform.system, platform.modules};
  bool stale = false;
  for (int i = 0; i < 3; ++i) {
    const std::string copy = store_base + edits[i].extension;
    if (!IsFile(user_files, copy)) {
      stale |= file_changed[i];
      continue;
    }
    try {
      stale |= EditContentsFile(user, copy, edits[i].line, edits[i].anchor);
    } catch (const EStreamError& e) {
      platform.system.DebugOutput("qvnSetup: " + e.Message() +
                                  "; the VirtualStore copy stays as it is");
    }
  }
  if (stale) user_files.DeleteFile(store_base + ".gid");
}

}  // namespace

void RegisterHelp(Platform& platform) {
  const std::string base_name = IdeHelpBaseName(IdeIndex);
  const std::string HelpBase = RegisterWithWindowsHelp(platform, base_name);
  if (HelpBase.empty()) return;

  const IdeHelpFiles help_files = IdeHelpFilesOf(IdeIndex);
  const HelpEdit edits[3] = {
      {help_files.contents, std::string(":Include ") + TocFileName, "INCLUDE"},
      {help_files.index, std::string(":Index ") + HelpIndexTitle + HelpFileName, "INDEX"},
      {help_files.link, std::string(":Link ") + HelpFileName, ""},
  };
  const std::string IncludeTarget = IdeIncludeTarget(IdeIndex, HelpBase);

  // All three, in this order, whatever the earlier ones returned; with a
  // standard user's rights where such a user can change the IDE's folder.
  {
    FolderAccess ide_folder(platform, FolderOf(platform.locale, HelpBase));
    Platform& ide = ide_folder.platform();
    bool changed = false;
    bool file_changed[3] = {};
    {
      // File operations alone, with the user's rights taken on once.
      const std::unique_ptr<Impersonation> held = ide_folder.HoldUserRights();
      for (int i = 0; i < 3; ++i) {
        file_changed[i] =
            EditContentsFile(ide, HelpBase + edits[i].extension, edits[i].line, edits[i].anchor);
        changed |= file_changed[i];
      }
      if (changed) ide.files.DeleteFile(HelpBase + ".gid");
    }
    EditVirtualStoreCopies(platform, HelpBase, edits, file_changed);
  }

  if (!Uninstalling) {
    FolderAccess product_folder(platform, HelpDir);
    EditContentsFile(product_folder.platform(), HelpDir + "\\" + ContentsFileName,
                     ":INCLUDE " + IncludeTarget, "TITLE");
  }
}

std::string VirtualStoreCopyOf(Platform& platform, const std::string& path) {
  // Only paths on a drive are virtualised: C:\X\Y has its copy in
  // VirtualStore\X\Y.
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return "";
  const std::string store = VirtualStoreFolder(platform.system);
  if (store.empty()) return "";
  return store + path.substr(2);
}

}  // namespace qvn
