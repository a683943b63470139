#include "help/help_registration.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "base/exceptions.h"
#include "base/text.h"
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
  TRegistry reg(platform.registry, platform.system);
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

// Windows Help's index of the help files (".gid") goes right before a
// rename that makes it stale, once the new file is on the disk: a run
// killed at any point leaves no index older than the files it covers, and
// a rename that then fails leaves only an index that Windows Help builds
// again. It goes before each such rename, as Windows Help may have built it
// anew in between.
class StaleIndexes : public BeforeReplace {
 public:
  StaleIndexes(FileSystem* files, std::string gid, FileSystem* also = nullptr,
               const std::string* also_gid = nullptr)
      : files_(files), gid_(std::move(gid)), also_(also), also_gid_(also_gid) {}
  void Run() override {
    files_->DeleteFile(gid_);
    if (also_) also_->DeleteFile(*also_gid_);
  }

 private:
  FileSystem* files_;
  std::string gid_;
  FileSystem* also_;
  const std::string* also_gid_;
};

// Once the IDE or Windows Help, run without elevation, wrote one of the
// IDE's files under a protected folder, Windows keeps the user's copy in
// his VirtualStore and the IDE reads that copy from then on. The copies
// there are edited by the same rules; none is ever made. Their ".gid" is
// stale once a file that the user's Windows Help reads changes: a copy, or
// a real file that no copy hides. Which copies there are is taken before
// any file is edited, since the real files' renames already need it.
//
// All of it lies in the user's profile, where he can plant links: it is
// touched with his rights only, with links below the profile refused, and
// left alone when those rights cannot be had. A copy is the user's own
// business and ends nothing, however it fails: looking for it, reading it
// (one too long to hold in memory too), editing it, writing or renaming
// it. It is named in one warning and the run goes on.
class VirtualStoreCopies {
 public:
  VirtualStoreCopies(Platform& platform, const std::string& HelpBase, const HelpEdit (&edits)[3])
      : platform_(platform),
        edits_(edits),
        user_files_(platform.files, platform.system),
        user_{platform.registry, user_files_, platform.locale, platform.system, platform.modules} {
    try {
      Find(HelpBase);
    } catch (const std::exception& e) {
      active_ = false;
      for (bool& copied : copied_) copied = false;
      platform.system.Warn("the VirtualStore copies of " + HelpBase +
                           " are left alone: " + e.what());
    }
  }

  // What a rename of the real file i must delete besides the IDE's own
  // index: the copies' one, where no copy hides that file.
  FileSystem* IndexFilesFor(int i) { return active_ && !copied_[i] ? &user_files_ : nullptr; }
  const std::string* gid() const { return &gid_; }

  void Edit() {
    if (!copied_[0] && !copied_[1] && !copied_[2]) return;
    try {
      const std::unique_ptr<FolderHold> folder_held =
          user_files_.HoldFolder(FolderOf(platform_.locale, base_));
      StaleIndexes stale(&user_files_, gid_);
      for (int i = 0; i < 3; ++i)
        if (copied_[i]) EditCopy(base_ + edits_[i].extension, edits_[i], &stale);
    } catch (const std::exception& e) {
      platform_.system.Warn(
          Format("Cannot edit the VirtualStore copies of %s (%s)", {base_, e.what()}) +
          kLeftAsItIs);
    }
  }

 private:
  static constexpr char kLeftAsItIs[] = "; the VirtualStore copy stays as it is";

  void Find(const std::string& HelpBase) {
    base_ = VirtualStoreCopyOf(platform_, HelpBase);
    if (base_.empty()) return;
    gid_ = base_ + ".gid";
    const std::string profile = platform_.system.UserProfileFolder();
    // The user's rights, taken on once for the three lookups, which then
    // find them in place.
    std::unique_ptr<Impersonation> acting;
    const Win32Error error = platform_.system.ActAsStandardUser(&acting);
    if (error != kErrorSuccess) {
      platform_.system.Warn("the VirtualStore copies of " + HelpBase +
                            " are left alone: cannot act with a standard user's rights. " +
                            platform_.system.SystemErrorMessage(error));
      return;
    }
    platform_.files.RefuseLinksBelow(profile);
    active_ = true;
    for (int i = 0; i < 3; ++i) copied_[i] = IsFile(user_files_, base_ + edits_[i].extension);
  }

  void EditCopy(const std::string& path, const HelpEdit& edit, StaleIndexes* stale) {
    try {
      EditContentsFile(user_, path, edit.line, edit.anchor, stale);
    } catch (const Exception& e) {
      platform_.system.Warn(e.Message() + kLeftAsItIs);
    } catch (const std::exception& e) {
      // Memory running out in the edit, or any fault of the library's.
      platform_.system.Warn(Format("Cannot edit file %s (%s)", {path, e.what()}) + kLeftAsItIs);
    }
  }

  Platform& platform_;
  const HelpEdit (&edits_)[3];
  std::string base_, gid_;
  UserFileSystem user_files_;
  Platform user_;
  bool active_ = false;
  bool copied_[3] = {};
};

// A folder of the user's with a link of his on the way is his to point
// anywhere: its files are left alone, which is what the user could do to
// them himself, and the run goes on. Every other reason that its folders
// cannot be had fails the edits there as a file that cannot be opened.
bool LeftAlone(Platform& platform, const FolderAccess& folder, const std::string& path) {
  if (folder.refused() != kErrorCantAccessFile) return false;
  platform.system.Warn("the help files in " + path +
                       " are left alone: a link there leads out of it. " +
                       platform.system.SystemErrorMessage(folder.refused()));
  return true;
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
    const std::string ide_help_folder = FolderOf(platform.locale, HelpBase);
    FolderAccess ide_folder(platform, ide_help_folder);
    Platform& ide = ide_folder.platform();
    VirtualStoreCopies copies(platform, HelpBase, edits);
    if (!LeftAlone(platform, ide_folder, ide_help_folder)) {
      // File operations alone, with the user's rights taken on once, in
      // the folder that the decision holds for all of them.
      const std::unique_ptr<Impersonation> held = ide_folder.HoldUserRights();
      for (int i = 0; i < 3; ++i) {
        StaleIndexes stale(&ide.files, HelpBase + ".gid", copies.IndexFilesFor(i), copies.gid());
        EditContentsFile(ide, HelpBase + edits[i].extension, edits[i].line, edits[i].anchor,
                         &stale);
      }
    }
    copies.Edit();
  }

  if (!Uninstalling) {
    // Mostly a read alone, the file already naming the IDE: no folder
    // held for it.
    FolderAccess product_folder(platform, HelpDir);
    if (LeftAlone(platform, product_folder, HelpDir)) return;
    const std::unique_ptr<Impersonation> held = product_folder.HoldUserRights();
    EditContentsFile(product_folder.platform(), HelpDir + "\\" + ContentsFileName,
                     ":INCLUDE " + IncludeTarget, "TITLE");
  }
}

std::string VirtualStoreCopyOf(Platform& platform, const std::string& path) {
  // Windows virtualises the protected folders of the system drive alone,
  // by their long names: C:\PROGRA~1\X has its copy in
  // VirtualStore\Program Files\X, D:\X none.
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return "";
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  const std::string drive = platform.system.SystemDrive();
  if (drive.size() != 2 || upper(drive[0]) != upper(path[0])) return "";
  const std::string store = VirtualStoreFolder(platform.system);
  if (store.empty()) return "";
  // Every 8.3 name that Windows makes holds a "~": a path without one is
  // long already, and needs no look at the disk. The folder is asked for,
  // as the help base names no file; its files' names are the IDE's own,
  // never short ones. A folder whose long form cannot be had holds no file
  // to edit either.
  std::string long_path = path;
  if (path.find('~') != std::string::npos) {
    const std::string folder = FolderOf(platform.locale, path);
    const std::string long_folder = platform.files.LongPathOf(folder);
    if (!long_folder.empty() && long_folder.size() >= 3 && long_folder[1] == ':')
      long_path = long_folder + path.substr(folder.size());
  }
  return store + long_path.substr(2);
}

}  // namespace qvn
