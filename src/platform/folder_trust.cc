#include "platform/folder_trust.h"

#include <algorithm>

namespace qvn {
namespace {

bool Holds(const std::vector<std::string>& sids, const std::string& sid) {
  return std::find(sids.begin(), sids.end(), sid) != sids.end();
}

}  // namespace

bool IsAdministratorsSide(const std::string& sid) {
  return sid == "S-1-5-18" || sid == "S-1-5-32-544" || sid == "S-1-5-32-547" ||
         sid == kTrustedInstallerSid;
}

uint32_t MapGenericRights(uint32_t mask, const GenericMapping& mapping) {
  uint32_t mapped = mask & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
  if (mask & kGenericRead) mapped |= mapping.read;
  if (mask & kGenericWrite) mapped |= mapping.write;
  if (mask & kGenericExecute) mapped |= mapping.execute;
  if (mask & kGenericAll) mapped |= mapping.all;
  return mapped;
}

Grantee GranteeOnObject(const AccessEntry& entry) {
  if (!entry.allow || (entry.flags & kInheritOnlyAce)) return Grantee::kNobody;
  // CREATOR OWNER and CREATOR GROUP stand for whoever makes an entry
  // below; on the object itself they name nobody.
  if (entry.sid == kCreatorOwnerSid || entry.sid == kCreatorGroupSid) return Grantee::kNobody;
  return entry.sid == kOwnerRightsSid ? Grantee::kOwner : Grantee::kSid;
}

FolderKind ClassifyFolder(const SecurityInfo& info) {
  // A missing owner's empty SID is off the administrators' side too.
  if (!IsAdministratorsSide(info.owner) || !info.has_dacl) return FolderKind::kUser;
  bool adding = false;
  for (const AccessEntry& entry : info.dacl) {
    const Grantee grantee = GranteeOnObject(entry);
    if (grantee == Grantee::kNobody) continue;
    // An unreadable entry's empty SID is off the administrators' side.
    if (IsAdministratorsSide(grantee == Grantee::kOwner ? info.owner : entry.sid)) continue;
    const uint32_t rights = MapGenericFileRights(entry.mask);
    if (rights & kChangingRights) return FolderKind::kUser;
    if (rights & kAddingRights) adding = true;
  }
  return adding ? FolderKind::kAddOnly : FolderKind::kAdministrators;
}

uint32_t GrantedAccess(const SecurityInfo& info, const TokenModel& token, uint32_t desired) {
  const uint32_t wanted = MapGenericFileRights(desired);
  const auto allows = [&token](const std::string& sid) {
    return !sid.empty() && ((sid == token.user && !Holds(token.deny_only, sid)) ||
                            Holds(token.enabled_groups, sid));
  };
  const auto denies = [&token, &allows](const std::string& sid) {
    return allows(sid) || (!sid.empty() && Holds(token.deny_only, sid));
  };
  // Ownership goes by the SIDs the token may act as, not those it holds to
  // deny only.
  const bool owner = allows(info.owner);
  if (!info.has_dacl)
    return (wanted & kMaximumAllowed) ? kFileAllAccess : wanted & ~kMaximumAllowed;

  uint32_t granted = 0, denied = 0;
  bool owner_rights_entry = false;
  for (const AccessEntry& entry : info.dacl)
    if (!(entry.flags & kInheritOnlyAce) && entry.sid == kOwnerRightsSid) owner_rights_entry = true;
  if (owner && !owner_rights_entry) granted = kReadControl | kWriteDac;
  for (const AccessEntry& entry : info.dacl) {
    if (entry.flags & kInheritOnlyAce) continue;
    const bool matches = entry.sid == kOwnerRightsSid ? owner
                         : entry.allow                ? allows(entry.sid)
                                                      : denies(entry.sid);
    if (!matches) continue;
    const uint32_t rights = MapGenericFileRights(entry.mask) & ~(granted | denied);
    (entry.allow ? granted : denied) |= rights;
  }
  return (wanted & kMaximumAllowed) ? granted : granted & wanted;
}

bool ActsAsUser(FolderKind kind, bool user_granted) {
  return kind == FolderKind::kUser && user_granted;
}

}  // namespace qvn
