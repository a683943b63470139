#include "base/trust_policy.h"

namespace qvn {

TrustPolicy TrustPolicy::ForTarget(Rights& rights) {
  return TrustPolicy(rights.UserProfileFolder());
}

FolderRule TrustPolicy::RuleFor(FolderKind kind, bool user_granted) {
  if (kind == FolderKind::kAdministrators) return FolderRule::kOwnRights;
  // A folder of the user's that his token may not edit in is still worked
  // in: the edit is the installer's, and the run does it as in any folder
  // users may change, through no link.
  return ActsAsUser(kind, user_granted) ? FolderRule::kUsersRights : FolderRule::kOwnRightsNoLink;
}

std::vector<std::string> TrustPolicy::refused_roots() const {
  if (users_profile_.empty()) return {};
  return {users_profile_};
}

std::string TrustPolicy::virtual_store() const {
  return users_profile_.empty() ? std::string() : users_profile_ + "\\AppData\\Local\\VirtualStore";
}

}  // namespace qvn
