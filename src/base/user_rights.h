// Where an unelevated user can change things, an elevated run must not lend
// him its rights: a link he planted there would otherwise let him read,
// write or delete through the tool what he could not himself. There the
// tool acts with a standard user's rights (Rights::ActAsStandardUser), and
// the file system refuses links below the folder: by the rules of
// TrustPolicy, on the folders that FileSystem::DecideFolder holds.
#ifndef QVN_BASE_USER_RIGHTS_H_
#define QVN_BASE_USER_RIGHTS_H_

#include <memory>
#include <string>

#include "base/trust_policy.h"
#include "platform/platform.h"
#include "platform/proxy.h"

namespace qvn {

// The file system as a standard user reaches it: each call runs while the
// thread acts with that user's rights. Where it cannot, the call fails
// with that error and touches nothing, rather than go on with the tool's
// own rights. FullPathOf works from the text alone, which takes no rights,
// and DecideFolder with the run's own, which can read what it judges (only
// the rights acted with afterwards are the user's): both go on as they are.
class UserFileSystem : public ProxyFileSystem {
 public:
  UserFileSystem(FileSystem& files, Rights& rights)
      : ProxyFileSystem(files), files_(files), rights_(rights) {}

  Win32Error ReadWholeFile(const std::string& path, std::string* contents) override;
  Win32Error ViewWholeFile(const std::string& path, std::unique_ptr<FileView>* view) override;
  uint32_t GetFileAttributes(const std::string& path) override;
  uint32_t ProbeAttributes(const std::string& path) override;
  bool OnLocalDrive(const std::string& path) override;
  std::string LongPathOf(const std::string& path) override;
  Win32Error DeleteFile(const std::string& path) override;
  Win32Error CheckWritable(const std::string& path) override;
  Win32Error CreateTempFile(const std::string& near_path, std::string* temp_path,
                            std::unique_ptr<WritableFile>* file) override;
  Win32Error ReplaceFile(const std::string& target, const std::string& replacement) override;
  Win32Error OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                          std::unique_ptr<WritableFile>* file) override;
  std::unique_ptr<FolderHold> HoldFolder(const std::string& folder) override;

 private:
  FileSystem& files_;
  Rights& rights_;
};

// Modules loaded as data the same way.
class UserModuleLoader : public ModuleLoader {
 public:
  UserModuleLoader(ModuleLoader& modules, Rights& rights) : modules_(modules), rights_(rights) {}
  std::unique_ptr<LoadedModule> LoadAsDataFile(const std::string& path, Win32Error* error) override;

 private:
  ModuleLoader& modules_;
  Rights& rights_;
};

// The platform to touch the files of one folder with, decided on the
// folders that stay held for it while this lives (FileSystem::DecideFolder),
// never by trying with the one set of rights and then with the other, by
// TrustPolicy's rule for what the decision found: where the folder is the
// user's and the standard user's token is granted there the rights an edit
// takes (kEditRights), one whose file operations act with them; elsewhere,
// in an add-only folder too, the run's own, with links refused wherever it
// is not the administrators'. Modules in a folder of the user's are loaded
// with his rights only.
class FolderAccess {
 public:
  FolderAccess(Platform& platform, const std::string& folder);
  FolderAccess(const FolderAccess&) = delete;
  FolderAccess& operator=(const FolderAccess&) = delete;

  Platform& platform() { return acting_; }
  // Whose the folder is, and why its folders could not be held (0 when
  // they are): then every operation in it fails.
  FolderKind kind() const { return decision_.kind; }
  Win32Error refused() const { return decision_.refused; }
  // Which link check refused it, where one did (FileSystem::LinkRefusal).
  const std::string& link_refusal() const { return link_refusal_; }
  // Whether its file operations act with the standard user's rights.
  bool acts_as_user() const { return rule_ == FolderRule::kUsersRights; }

  // Where the folder is touched with the standard user's rights: takes
  // them on once for a run of its file operations, until the result goes
  // away, so that each operation in it finds them in place rather than
  // take them on and off again. Null where the folder is the run's own, or
  // where they cannot be had (each operation then fails on its own). Only
  // file operations and what needs no rights at all (text, the locale) may
  // run while it lives: the registry and the system act with the run's.
  std::unique_ptr<Impersonation> HoldUserRights();

 private:
  FolderDecision decision_;
  const std::string link_refusal_;
  FolderRule rule_;
  UserFileSystem files_;
  UserModuleLoader modules_;
  Platform acting_;
};

}  // namespace qvn

#endif  // QVN_BASE_USER_RIGHTS_H_
