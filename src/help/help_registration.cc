#include "help/help_registration.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/exceptions.h"
#include "base/text.h"
#include "base/user_rights.h"
#include "help/contents_file.h"
#include "ide/run_state.h"
#include "ide/targets.h"
#include "platform/error_codes.h"
#include "platform/paths.h"
#include "registry/registry.h"

namespace qvn {
namespace {
constexpr char kWindowsHelpKey[] = "Software\\Microsoft\\Windows\\Help";
// Where the shell keeps the folders of a user's profile on Windows 2000
// and XP: as he may name them, with variables (User Shell Folders), and as
// the shell last expanded them (Shell Folders). A localised Windows names
// the folders in its own language, so no fixed path would do.
constexpr char kUserShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char kLocalAppDataValue[] = "Local AppData";
constexpr char kProfileVariable[] = "%USERPROFILE%";
// Windows Help's index of the product's own contents file, qvn.cnt.
constexpr char kProductIndex[] = "qvn.gid";

bool IsFile(FileSystem& files, const std::string& path) {
  const uint32_t attributes = files.GetFileAttributes(path);
  return attributes != kInvalidFileAttributes && !(attributes & kFileAttributeDirectory);
}

bool IsFolder(FileSystem& files, const std::string& path) {
  const uint32_t attributes = files.GetFileAttributes(path);
  return attributes != kInvalidFileAttributes && (attributes & kFileAttributeDirectory);
}

// Writes or deletes the product's Windows Help values and returns the IDE's
// help base path, empty when the key or the IDE's value is not there. The
// registry object is freed before the caller touches any file. *machine
// tells whether the key opened with full access: a run that may write the
// machine's files. One that may not (an unelevated one, as Active Setup
// starts at each user's logon) still has its user's part of the step to
// do, which only that user's own run can: it reads the IDE's value through
// the key opened anew for reading alone, once the first try is closed.
std::string RegisterWithWindowsHelp(Platform& platform, const std::string& ide_base_name,
                                    bool* machine) {
  std::string ide_help_dir;
  {
    TRegistry reg(platform);
    reg.SetRootKey(RootKey::kLocalMachine);
    *machine = reg.OpenKey(kWindowsHelpKey);
    if (*machine) {
      for (const char* name : {HelpFileName, ContentsFileName, TocFileName}) {
        if (Uninstalling)
          reg.DeleteValue(name);
        else
          reg.WriteString(name, HelpDir);
      }
      ide_help_dir = reg.ReadString(ide_base_name + ".hlp");
    }
  }
  if (!*machine) {
    TRegistry reg(platform);
    reg.SetRootKey(RootKey::kLocalMachine);
    if (reg.OpenKeyReadOnly(kWindowsHelpKey)) ide_help_dir = reg.ReadString(ide_base_name + ".hlp");
  }
  return ide_help_dir.empty() ? std::string() : ide_help_dir + "\\" + ide_base_name;
}

struct HelpEdit {
  const char* extension;
  std::string line;
  const char* anchor;
};

// A folder of the user's with a link of his on the way is his to point
// anywhere: its files are left alone, which is what the user could do to
// them himself, and the run goes on. Every other reason that its folders
// cannot be had fails the edits there as a file that cannot be opened.
bool LeftAlone(Platform& platform, const FolderAccess& folder, const std::string& path) {
  if (folder.refused() != kErrorCantAccessFile) return false;
  const std::string check = LinkCheckWords(folder.refused(), folder.link_refusal());
  platform.warnings.Warn("the help files in " + path +
                         " are left alone: a link there leads out of it. " +
                         platform.diagnostics.SystemErrorMessage(folder.refused()) +
                         (check.empty() ? "" : " " + check));
  return true;
}

// Where Windows Help keeps the index of a contents file whose own folder it
// may not write: the machine's Windows Help folder, below the Windows
// folder as the system names it. Only a run that may write the machine's
// files deletes there, by the folder rules as everywhere else. Decided when
// an index there first goes stale, with the run's own rights (which can
// read what it judges), and held from then on for the step.
class MachineHelpFolder {
 public:
  explicit MachineHelpFolder(Platform& platform) : platform_(platform) {}
  MachineHelpFolder(const MachineHelpFolder&) = delete;
  MachineHelpFolder& operator=(const MachineHelpFolder&) = delete;

  // Deletes the index name there; a missing one is no error. The thread
  // must act with the run's own rights.
  void Delete(const std::string& name) {
    if (!decided_) {
      decided_ = true;
      const std::string windows = platform_.process.WindowsFolder();
      if (windows.empty()) return;
      folder_ = windows + "\\Help";
      // A Windows without one keeps no index there.
      if (!IsFolder(platform_.files, folder_)) return;
      access_.emplace(platform_, folder_);
      if (access_->refused() != kErrorSuccess) {
        LeftAlone(platform_, *access_, folder_);
        access_.reset();
      }
    }
    if (!access_) return;
    const std::unique_ptr<Impersonation> held = access_->HoldUserRights();
    access_->platform().files.DeleteFile(folder_ + "\\" + name);
  }
  // Whether the folder, decided already, is worked in with the standard
  // user's rights.
  bool DecidedAsUser() const { return decided_ && access_ && access_->acts_as_user(); }

 private:
  Platform& platform_;
  bool decided_ = false;
  std::string folder_;
  std::optional<FolderAccess> access_;
};

// Windows Help's indexes of a contents file (".gid") go right before a
// rename that makes them stale, once the new file is on the disk: a run
// killed at any point leaves no index older than the files it covers, and
// a rename that then fails leaves only an index that Windows Help builds
// again. They go before each such rename, as Windows Help may have built
// them anew in between. Each where Windows Help may keep it: beside the
// file, in the user's own places, and in the machine's Windows Help folder.
class StaleIndexes : public BeforeReplace {
 public:
  StaleIndexes(FileSystem* files, std::string index) { Add(files, std::move(index)); }

  // One more index, deleted through files.
  void Add(FileSystem* files, std::string index) { indexes_.push_back({files, std::move(index)}); }
  // The index name in the machine's Windows Help folder. That folder is
  // decided and worked in with the run's own rights: the user's rights that
  // folder (the edited file's) holds in *held are let go of around it, and
  // taken on again.
  void AddMachine(MachineHelpFolder* machine, std::string name, FolderAccess* folder,
                  std::unique_ptr<Impersonation>* held) {
    machine_ = machine;
    machine_name_ = std::move(name);
    folder_ = folder;
    held_ = held;
  }

  void Run() override {
    for (const Index& index : indexes_) index.files->DeleteFile(index.path);
    if (!machine_) return;
    const bool as_user = *held_ != nullptr;
    // Once decided, a machine's folder worked in with the same user's
    // rights as the edited file's finds them in place.
    if (as_user && machine_->DecidedAsUser()) {
      machine_->Delete(machine_name_);
      return;
    }
    held_->reset();
    machine_->Delete(machine_name_);
    if (as_user) *held_ = folder_->HoldUserRights();
  }

 private:
  struct Index {
    FileSystem* files;
    std::string path;
  };
  std::vector<Index> indexes_;
  MachineHelpFolder* machine_ = nullptr;
  std::string machine_name_;
  FolderAccess* folder_ = nullptr;
  std::unique_ptr<Impersonation>* held_ = nullptr;
};

// Whether path lies below folder (no backslash at its end) on a whole name,
// letter case aside.
bool LiesBelow(Locale& locale, const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && path[folder.size()] == '\\' &&
         IsCharStart(locale, path, folder.size()) &&
         locale.AnsiUpperCase(path.substr(0, folder.size())) == locale.AnsiUpperCase(folder);
}

// The folder that the value "Local AppData" of key below HKEY_CURRENT_USER
// names, read with the run's own rights (a standard user's token may be
// granted nothing on the system account's keys), with a "%USERPROFILE%"
// at its start taken as profile where profile is given. Empty where it is
// missing, no text, or names any other variable (the environment is the
// caller's, and names nothing of the user's).
std::string LocalAppDataNamedIn(Platform& platform, const char* key, const std::string& profile) {
  std::string value;
  {
    TRegistry reg(platform);
    if (!reg.OpenKeyReadOnly(key)) return std::string();
    try {
      value = reg.ReadString(kLocalAppDataValue);
    } catch (const ERegistryException&) {
      // A value of the user's of another type names no folder; it ends
      // nothing.
      return std::string();
    }
  }
  constexpr size_t kVariable = sizeof kProfileVariable - 1;
  bool variable = !profile.empty() && value.size() >= kVariable;
  for (size_t i = 0; variable && i < kVariable; ++i) {
    const char c = value[i];
    variable = (c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) == kProfileVariable[i];
  }
  if (variable) value = profile + value.substr(kVariable);
  return value.find('%') == std::string::npos ? value : std::string();
}

// The Help folder of the user's own local application data, where Windows
// Help keeps the index of a contents file for a user who may write neither
// beside it nor in the Windows Help folder: below the profile that Windows
// records for him, never one that the environment names. From Vista on it
// is AppData\Local; on 2000 and XP the folder his shell folders name,
// User Shell Folders first, then Shell Folders, used only where its full
// form lies below the profile (anything else is the user's to point
// anywhere). Read anew for every step, kept by none. Empty where there is
// none to use; a folder named outside the profile is said in a warning.
std::string UsersHelpFolder(Platform& platform, std::string profile) {
  while (!profile.empty() && profile.back() == '\\') profile.pop_back();
  if (platform.process.WindowsMajorVersion() >= 6) return profile + "\\AppData\\Local\\Help";
  const char* named_in = kUserShellFoldersKey;
  std::string local = LocalAppDataNamedIn(platform, named_in, profile);
  if (local.empty()) {
    named_in = kShellFoldersKey;
    local = LocalAppDataNamedIn(platform, named_in, std::string());
  }
  if (local.empty()) return std::string();
  // Only a full path, so that the current folder, which the caller chose,
  // has no part in it; made full as the file calls will take it.
  const bool full_form = local.size() >= 3 && local[1] == ':' && local[2] == '\\';
  std::string full = full_form ? platform.files.FullPathOf(local) : std::string();
  while (!full.empty() && full.back() == '\\') full.pop_back();
  if (!LiesBelow(platform.locale, full, profile)) {
    platform.warnings.Warn("HKCU\\" + std::string(named_in) + ", \"" + kLocalAppDataValue +
                           "\" names " + local + ", which is not a folder below the profile " +
                           profile + ": no Windows Help index is deleted there.");
    return std::string();
  }
  return full + "\\Help";
}

// What of the help step is the user's own, in the profile that Windows
// records for the user the tool runs as (a run as the system account has
// its own): the copies of the IDE's files in his VirtualStore, and the
// indexes Windows Help keeps for him, of those copies and of the files no
// copy hides, in his VirtualStore and in his local application data's Help
// folder. All of it is reached with his rights only, with links below the
// profile refused, and left alone when those rights cannot be had.
//
// Once the IDE or Windows Help, run without elevation, wrote one of the
// IDE's files under a protected folder, Windows keeps the user's copy in
// his VirtualStore and the IDE reads that copy from then on. The copies
// there are edited by the same rules; none is ever made. An index is stale
// once a file that the user's Windows Help reads changes: a copy, or a real
// file that no copy hides. Which copies there are is taken before any file
// is edited, since the real files' renames already need it.
//
// A copy is the user's own business and ends nothing, however it fails:
// looking for it, reading it (one too long to hold in memory too), editing
// it, writing or renaming it. It is named in one warning and the run goes
// on.
class UsersOwnHelp {
 public:
  // machine: whether the run may change the machine's files (the IDE's
  // real ones); product_help: the product's help folder, where the run may
  // change qvn.cnt, else empty.
  UsersOwnHelp(Platform& platform, const TrustPolicy& policy, const std::string& HelpBase,
               const std::string& base_name, const HelpEdit (&edits)[3], bool machine,
               const std::string& product_help)
      : platform_(platform),
        policy_(policy),
        edits_(edits),
        user_files_(platform.files, platform.rights),
        user_(platform.With(user_files_, platform.modules)) {
    try {
      Find(HelpBase, base_name, machine, product_help);
    } catch (const std::exception& e) {
      active_ = false;
      for (bool& copied : copied_) copied = false;
      platform.warnings.Warn("the VirtualStore copies of " + HelpBase +
                             " are left alone: " + e.what());
    }
  }

  // The user's indexes that a rename of the IDE's real file i makes stale:
  // those of his where no copy hides that file.
  void AddIdeIndexes(int i, StaleIndexes* stale) {
    if (!active_ || copied_[i]) return;
    if (!gid_.empty()) stale->Add(&user_files_, gid_);
    if (!help_folder_.empty()) stale->Add(&user_files_, help_folder_ + "\\" + ide_index_);
  }
  // Those that a rename of the product's qvn.cnt makes stale, where no copy
  // hides it.
  void AddProductIndexes(StaleIndexes* stale) {
    if (!active_ || product_copied_) return;
    if (!product_base_.empty()) stale->Add(&user_files_, product_base_ + ".gid");
    if (!help_folder_.empty()) stale->Add(&user_files_, help_folder_ + "\\" + kProductIndex);
  }

  void EditCopies() {
    if (!copied_[0] && !copied_[1] && !copied_[2]) return;
    try {
      const std::unique_ptr<FolderHold> folder_held =
          user_files_.HoldFolder(FolderOf(platform_.locale, base_));
      StaleIndexes stale(&user_files_, gid_);
      if (!help_folder_.empty()) stale.Add(&user_files_, help_folder_ + "\\" + ide_index_);
      for (int i = 0; i < 3; ++i)
        if (copied_[i]) EditCopy(base_ + edits_[i].extension, edits_[i], &stale);
    } catch (const std::exception& e) {
      platform_.warnings.Warn(
          Format("Cannot edit the VirtualStore copies of %s (%s)", {base_, e.what()}) +
          kLeftAsItIs);
    }
  }

 private:
  static constexpr char kLeftAsItIs[] = "; the VirtualStore copy stays as it is";

  void Find(const std::string& HelpBase, const std::string& base_name, bool machine,
            const std::string& product_help) {
    const std::string& profile = policy_.users_profile();
    if (profile.empty()) return;
    base_ = VirtualStoreCopyOf(platform_, policy_, HelpBase);
    if (!product_help.empty())
      product_base_ =
          VirtualStoreCopyOf(platform_, policy_, product_help + "\\" + ContentsFileName);
    // Where the run changes none of the real files, only a copy can make
    // an index of the user's stale.
    if (!machine && base_.empty()) return;
    // The registry before the user's rights are taken on: the run's own.
    help_folder_ = UsersHelpFolder(platform_, profile);
    if (base_.empty() && product_base_.empty() && help_folder_.empty()) return;
    // The user's rights, taken on once for the lookups, which then find
    // them in place.
    std::unique_ptr<Impersonation> acting;
    const Win32Error error = platform_.rights.ActAsStandardUser(&acting);
    if (error != kErrorSuccess) {
      platform_.warnings.Warn(
          (base_.empty() ? std::string("the user's Windows Help indexes are left alone")
                         : "the VirtualStore copies of " + HelpBase +
                               " are left alone, and so are the user's Windows Help indexes") +
          ": cannot act with a standard user's rights. " +
          platform_.diagnostics.SystemErrorMessage(error));
      return;
    }
    for (const std::string& root : policy_.refused_roots()) platform_.files.RefuseLinksBelow(root);
    active_ = true;
    if (!base_.empty()) {
      gid_ = base_ + ".gid";
      for (int i = 0; i < 3; ++i) copied_[i] = IsFile(user_files_, base_ + edits_[i].extension);
    }
    if (!product_base_.empty()) {
      // The copy's name, the index's beside it.
      product_copied_ = IsFile(user_files_, product_base_);
      product_base_.resize(product_base_.size() - (sizeof ".cnt" - 1));
    }
    ide_index_ = base_name + ".gid";
    if (!help_folder_.empty() && !IsFolder(user_files_, help_folder_)) help_folder_.clear();
  }

  void EditCopy(const std::string& path, const HelpEdit& edit, StaleIndexes* stale) {
    try {
      EditContentsFile(user_, path, edit.line, edit.anchor, stale);
    } catch (const Exception& e) {
      platform_.warnings.Warn(e.Message() + kLeftAsItIs);
    } catch (const std::exception& e) {
      // Memory running out in the edit, or any fault of the library's.
      platform_.warnings.Warn(Format("Cannot edit file %s (%s)", {path, e.what()}) + kLeftAsItIs);
    }
  }

  Platform& platform_;
  const TrustPolicy& policy_;
  const HelpEdit (&edits_)[3];
  std::string base_, gid_;
  // The copies' base path of the product's qvn.cnt, and whether the copy
  // is there.
  std::string product_base_;
  bool product_copied_ = false;
  // The user's local application data's Help folder, where it is there,
  // and the IDE's index's name in it.
  std::string help_folder_, ide_index_;
  UserFileSystem user_files_;
  Platform user_;
  bool active_ = false;
  bool copied_[3] = {};
};

}  // namespace

void RegisterHelp(Platform& platform, const TrustPolicy& policy) {
  const std::string base_name = IdeHelpBaseName(IdeIndex);
  bool machine = false;
  const std::string HelpBase = RegisterWithWindowsHelp(platform, base_name, &machine);
  if (HelpBase.empty()) return;

  const IdeHelpFiles help_files = IdeHelpFilesOf(IdeIndex);
  const HelpEdit edits[3] = {
      {help_files.contents, std::string(":Include ") + TocFileName, "INCLUDE"},
      {help_files.index, std::string(":Index ") + HelpIndexTitle + HelpFileName, "INDEX"},
      {help_files.link, std::string(":Link ") + HelpFileName, ""},
  };

  if (!machine) {
    // The machine's files, the product's qvn.cnt and the Windows Help
    // values are not this run's to touch; the user's own part is.
    UsersOwnHelp user(platform, policy, HelpBase, base_name, edits, false, std::string());
    user.EditCopies();
    return;
  }

  const std::string IncludeTarget = IdeIncludeTarget(IdeIndex, HelpBase);
  MachineHelpFolder machine_help(platform);
  UsersOwnHelp user(platform, policy, HelpBase, base_name, edits, true,
                    Uninstalling ? std::string() : HelpDir);
  // All three, in this order, whatever the earlier ones returned; with a
  // standard user's rights where such a user can change the IDE's folder.
  {
    const std::string ide_help_folder = FolderOf(platform.locale, HelpBase);
    FolderAccess ide_folder(platform, ide_help_folder);
    Platform& ide = ide_folder.platform();
    if (!LeftAlone(platform, ide_folder, ide_help_folder)) {
      // File operations alone, with the user's rights taken on once, in
      // the folder that the decision holds for all of them.
      std::unique_ptr<Impersonation> held = ide_folder.HoldUserRights();
      for (int i = 0; i < 3; ++i) {
        StaleIndexes stale(&ide.files, HelpBase + ".gid");
        user.AddIdeIndexes(i, &stale);
        stale.AddMachine(&machine_help, base_name + ".gid", &ide_folder, &held);
        EditContentsFile(ide, HelpBase + edits[i].extension, edits[i].line, edits[i].anchor,
                         &stale);
      }
    }
    user.EditCopies();
  }

  if (!Uninstalling) {
    // Mostly a read alone, the file already naming the IDE: no folder
    // held for it.
    FolderAccess product_folder(platform, HelpDir);
    if (LeftAlone(platform, product_folder, HelpDir)) return;
    std::unique_ptr<Impersonation> held = product_folder.HoldUserRights();
    StaleIndexes stale(&product_folder.platform().files, HelpDir + "\\" + kProductIndex);
    user.AddProductIndexes(&stale);
    stale.AddMachine(&machine_help, kProductIndex, &product_folder, &held);
    EditContentsFile(product_folder.platform(), HelpDir + "\\" + ContentsFileName,
                     ":INCLUDE " + IncludeTarget, "TITLE", &stale);
  }
}

std::string VirtualStoreCopyOf(Platform& platform, const TrustPolicy& policy,
                               const std::string& path) {
  // Windows virtualises the protected folders of the system drive alone,
  // by their long names: C:\PROGRA~1\X has its copy in
  // VirtualStore\Program Files\X, D:\X none.
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return "";
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  const std::string drive = platform.process.SystemDrive();
  if (drive.size() != 2 || upper(drive[0]) != upper(path[0])) return "";
  const std::string store = policy.virtual_store();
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
