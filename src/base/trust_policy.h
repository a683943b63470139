// What an elevated run trusts, in one place: with which rights it works in
// each kind of folder, and below which roots of a target links are refused
// whatever the folders' descriptors say. RunTarget builds one for each
// target and hands it to the steps. Whose a folder is stays decided by the
// step, on the folders it then works through (FileSystem::DecideFolder):
// this says what follows from the answer. docs/trust.md tells why.
#ifndef QVN_BASE_TRUST_POLICY_H_
#define QVN_BASE_TRUST_POLICY_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/folder_trust.h"
#include "platform/rights.h"

namespace qvn {

// How the run works in a folder.
enum class FolderRule {
  // With a standard user's rights (Rights::ActAsStandardUser), no link
  // followed: a folder of the user's that his token may edit in.
  kUsersRights,
  // With the run's own rights, no link followed: a folder users may add
  // to, and one of the user's that his token may not edit in.
  kOwnRightsNoLink,
  // With the run's own rights, links followed where the administrators'
  // side holds them (a moved Program Files tree): the administrators'.
  kOwnRights,
};

class TrustPolicy {
 public:
  // The policy of the target about to run, for the user the run acts for:
  // his profile as Windows records it (Rights::UserProfileFolder), never
  // one that the environment names.
  static TrustPolicy ForTarget(Rights& rights);

  // A policy for a user whose profile is users_profile; empty where none
  // is recorded: then nothing of his own is reached.
  explicit TrustPolicy(std::string users_profile) : users_profile_(std::move(users_profile)) {}

  // The rule for a folder of kind, where the standard user's token is
  // granted (user_granted) or not the rights an edit takes there
  // (kEditRights, Rights::StandardUserIsGranted). The same for every kind
  // of run: the kind of run shows only in what its token is granted.
  static FolderRule RuleFor(FolderKind kind, bool user_granted);
  // Whether a rule keeps links from being followed: from below the last
  // folder above the folder that is not the user's, which the decision
  // itself refuses (FileSystem::DecideFolder).
  static bool RefusesLinks(FolderRule rule) { return rule != FolderRule::kOwnRights; }
  // Whether modules in a folder of kind are loaded with the user's rights
  // or not at all: a load takes its path, which no check of a handle keeps
  // from leading through a link of his to the run's own files. In the
  // user's folders only, whatever his token is granted there.
  static bool LoadsModulesAsUser(FolderKind kind) { return kind == FolderKind::kUser; }

  // The roots below which the target's steps refuse links whatever the
  // descriptors say, once they reach below them with the user's rights:
  // his profile (his VirtualStore, his own Windows Help indexes), which is
  // his to plant links in. Empty without a profile.
  std::vector<std::string> refused_roots() const;

  const std::string& users_profile() const { return users_profile_; }
  // The user's own VirtualStore, below his profile; empty without one.
  std::string virtual_store() const;

 private:
  std::string users_profile_;
};

}  // namespace qvn

#endif  // QVN_BASE_TRUST_POLICY_H_
