// The refused roots and the folders held below them: which paths the link
// checks (checked_folders.h, whose opening says what they answer; see
// docs/trust.md) apply to, from which folder down, and the holds that keep
// a folder checked for the operations in it.
#include <memory>
#include <string>
#include <utility>

#include "platform/win32/checked_folders.h"
#include "platform/win32/last_error.h"
#include "platform/win32/paths.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace qvn {

// The folders of one folder below a refused root, held from HoldFolder
// until the hold goes. Holds may nest; each is taken out of the run's
// chain of them when it goes, wherever it is in it.
class Win32FileSystem::HeldFolder : public FolderHold {
 public:
  HeldFolder(Win32FileSystem& files, std::string dir)
      : files_(files), dir_(std::move(dir)), folders_(files.checks_) {}
  ~HeldFolder() override {
    for (HeldFolder** link = &files_.held_; *link; link = &(*link)->outer_) {
      if (*link == this) {
        *link = outer_;
        break;
      }
    }
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Opens and checks the folders from below root down, and takes the hold
  // into the chain once they are held.
  Win32Error Open(const std::string& root) {
    const Win32Error opened = folders_.Open(root, dir_);
    if (opened != ERROR_SUCCESS) return opened;
    outer_ = files_.held_;
    files_.held_ = this;
    return ERROR_SUCCESS;
  }
  // Opens the folders from the volume's root down and decides on them
  // (CheckedFolders::Decide); the hold is taken into the chain once they
  // are held.
  Win32Error Decide(FolderKind* kind, SecurityInfo* security, size_t* root_size,
                    size_t* scope_size) {
    const Win32Error decided =
        folders_.Decide(dir_, &files_.decided_, kind, security, root_size, scope_size);
    if (decided != ERROR_SUCCESS) return decided;
    outer_ = files_.held_;
    files_.held_ = this;
    return ERROR_SUCCESS;
  }
  // Whether the file full (a full path) lies directly in the folder.
  bool Holds(const std::string& full) const {
    const std::string dir = DirectoryOf(full);
    return dir.size() == dir_.size() && SameAsciiBlind(dir.data(), dir_.data(), dir.size());
  }
  const CheckedFolders& folders() const { return folders_; }
  const HeldFolder* outer() const { return outer_; }

 private:
  Win32FileSystem& files_;
  const std::string dir_;  // the folder's full path with its backslash
  CheckedFolders folders_;
  HeldFolder* outer_ = nullptr;
};

std::unique_ptr<FolderHold> Win32FileSystem::HoldFolder(const std::string& folder) {
  refusal_.clear();
  const std::string root = RefusedRootOf(folder, true);
  if (root.empty()) return nullptr;
  std::string full = FullOf(folder);
  if (full.empty()) return nullptr;
  if (DirectoryOf(full).size() != full.size()) full += '\\';
  auto hold = std::make_unique<HeldFolder>(*this, full);
  if (hold->Open(root) != ERROR_SUCCESS) return nullptr;
  return hold;
}

const CheckedFolders* Win32FileSystem::FoldersHeldFor(const std::string& path) const {
  if (!held_) return nullptr;
  const std::string full = FullOf(path);
  for (const HeldFolder* hold = held_; hold; hold = hold->outer())
    if (hold->Holds(full)) return &hold->folders();
  return nullptr;
}

void Win32FileSystem::RefuseLinksBelow(const std::string& root) {
  size_t name_at = std::string::npos;
  std::string full = FullPath(root, &name_at);
  // A root that has no full form is refused as it stands: the paths below
  // it, which will have none either, then fail rather than go unchecked.
  full = WithoutEndSlash(full.empty() ? root : full);
  AddRefusedRoot(full, full);
}

void Win32FileSystem::AddRefusedRoot(const std::string& root, const std::string& scope) {
  for (const RefusedRoot& known : refused_roots_)
    if (known.root == root && known.scope.size() == scope.size() &&
        SameAsciiBlind(known.scope.data(), scope.data(), scope.size()))
      return;
  refused_roots_.push_back({root, scope});
}

std::string Win32FileSystem::RefusedRootOf(const std::string& path, bool or_itself) const {
  if (refused_roots_.empty()) return std::string();
  std::string full = FullOf(path);
  // No full form, no check: such a path is refused outright, by a root
  // that no operation can open. No model of Windows is known to give one
  // that an operation could reach (Wine and Windows fail GetFullPathNameA
  // exactly where CreateFileA fails on the same ANSI path: too long, or
  // empty), so this guards nothing that a test can show; it keeps the rule
  // should a system give one.
  if (full.empty()) return "\\?";
  if (or_itself) full = WithoutEndSlash(full);
  for (const RefusedRoot& refused : refused_roots_) {
    const std::string& scope = refused.scope;
    const bool below = full.size() > scope.size() + 1 && full[scope.size()] == '\\';
    const bool itself = full.size() == scope.size() && (or_itself || scope != refused.root);
    if ((below || itself) && SameAsciiBlind(scope.data(), full.data(), scope.size()))
      return refused.root;
  }
  return std::string();
}

FolderDecision Win32FileSystem::DecideFolder(const std::string& folder) {
  refusal_.clear();
  FolderDecision decision;
  std::string full = FullOf(folder);
  if (full.empty()) {
    decision.refused = LastError() ? LastError() : ERROR_PATH_NOT_FOUND;
    RefuseLinksBelow(folder);
    return decision;
  }
  if (DirectoryOf(full).size() != full.size()) full += '\\';
  auto hold = std::make_unique<HeldFolder>(*this, full);
  size_t root_size = 0, scope_size = 0;
  decision.refused = hold->Decide(&decision.kind, &decision.security, &root_size, &scope_size);
  if (decision.refused != ERROR_SUCCESS) {
    // Whatever could not be judged is the user's, links in it refused from
    // its volume's root down: every operation in it then fails as well.
    decision.kind = FolderKind::kUser;
    const std::string volume = VolumeRootOf(full);
    AddRefusedRoot(volume.empty() ? "\\?" : volume, WithoutEndSlash(full));
    return decision;
  }
  if (decision.kind != FolderKind::kAdministrators)
    AddRefusedRoot(full.substr(0, root_size), full.substr(0, scope_size));
  decision.hold = std::move(hold);
  return decision;
}

}  // namespace qvn
