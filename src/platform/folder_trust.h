// Whose a folder is, from its security descriptor, and what a token is
// granted by one: the rules an elevated run decides by where to act with a
// standard user's rights. Plain data and pure functions, so that the real
// platform and the test doubles decide by the same rules: the Win32 layer
// reads a descriptor into a SecurityInfo, the doubles write one.
#ifndef QVN_PLATFORM_FOLDER_TRUST_H_
#define QVN_PLATFORM_FOLDER_TRUST_H_

#include <cstdint>
#include <string>
#include <vector>

namespace qvn {

// The access rights and entry flags by the values Windows gives them.
constexpr uint32_t kFileListDirectory = 0x1;        // FILE_LIST_DIRECTORY (files: read data)
constexpr uint32_t kFileAddFile = 0x2;              // FILE_ADD_FILE (files: write data)
constexpr uint32_t kFileAddSubdirectory = 0x4;      // FILE_ADD_SUBDIRECTORY (files: append)
constexpr uint32_t kFileTraverse = 0x20;            // FILE_TRAVERSE (files: execute)
constexpr uint32_t kFileDeleteChild = 0x40;         // FILE_DELETE_CHILD
constexpr uint32_t kFileReadAttributes = 0x80;      // FILE_READ_ATTRIBUTES
constexpr uint32_t kDelete = 0x10000;               // DELETE
constexpr uint32_t kReadControl = 0x20000;          // READ_CONTROL
constexpr uint32_t kWriteDac = 0x40000;             // WRITE_DAC
constexpr uint32_t kWriteOwner = 0x80000;           // WRITE_OWNER
constexpr uint32_t kSynchronize = 0x100000;         // SYNCHRONIZE
constexpr uint32_t kMaximumAllowed = 0x2000000;     // MAXIMUM_ALLOWED
constexpr uint32_t kGenericAll = 0x10000000;        // GENERIC_ALL
constexpr uint32_t kGenericExecute = 0x20000000;    // GENERIC_EXECUTE
constexpr uint32_t kGenericWrite = 0x40000000;      // GENERIC_WRITE
constexpr uint32_t kGenericRead = 0x80000000;       // GENERIC_READ
constexpr uint32_t kFileAllAccess = 0x1f01ff;       // FILE_ALL_ACCESS
constexpr uint32_t kFileGenericRead = 0x120089;     // FILE_GENERIC_READ
constexpr uint32_t kFileGenericWrite = 0x120116;    // FILE_GENERIC_WRITE
constexpr uint32_t kFileGenericExecute = 0x1200a0;  // FILE_GENERIC_EXECUTE

constexpr uint8_t kObjectInheritAce = 0x1;       // OBJECT_INHERIT_ACE
constexpr uint8_t kContainerInheritAce = 0x2;    // CONTAINER_INHERIT_ACE
constexpr uint8_t kNoPropagateInheritAce = 0x4;  // NO_PROPAGATE_INHERIT_ACE
constexpr uint8_t kInheritOnlyAce = 0x8;         // INHERIT_ONLY_ACE: not for the folder itself
constexpr uint8_t kInheritedAce = 0x10;          // INHERITED_ACE

// The rights on a folder with which a user could change where a path
// through it leads, or what it holds: remove or rename its entries, remove
// or rename the folder itself, or take it over.
constexpr uint32_t kChangingRights = kFileDeleteChild | kDelete | kWriteDac | kWriteOwner;
// The rights on a folder with which a user can only add to it.
constexpr uint32_t kAddingRights = kFileAddFile | kFileAddSubdirectory;

// The rights in a folder that an edit of one of its files takes there: the
// folder held open and listed (list, read attributes, synchronize, as the
// hold opens it) and the temporary file made in it and renamed into place
// (add file). Putting that file in place of the old one and deleting the
// .gid take delete rights on those files, which the files' own descriptors
// give (a user's folder passes its "Modify" on to its files, whose delete
// right does it; Modify on the folder holds no delete-child): a check of
// the folder alone cannot tell them, and a file that denies it fails the
// edit as a file that cannot be replaced.
constexpr uint32_t kEditRights =
    kFileListDirectory | kFileAddFile | kFileReadAttributes | kSynchronize;

// Whose a folder is.
enum class FolderKind {
  kAdministrators,  // only the administrators' side may change it
  kAddOnly,         // users may add files or folders to it, nothing more
  kUser,            // a user may change it: see ClassifyFolder
};

// One entry of a folder's list of access rights (its DACL).
struct AccessEntry {
  // An allowing entry (ACCESS_ALLOWED_ACE_TYPE), or a denying one
  // (ACCESS_DENIED_ACE_TYPE).
  bool allow = true;
  uint8_t flags = 0;  // the entry's flags: kObjectInheritAce...
  uint32_t mask = 0;  // its rights as stored: generic rights are not mapped
  // Whom it grants or denies, as "S-1-5-32-544"; empty for an entry whose
  // grantee cannot be read, which counts as a user the tool cannot name.
  std::string sid;
};

// What a folder's descriptor says about who may do what.
struct SecurityInfo {
  std::string owner;  // "S-1-..."; empty when the descriptor names none
  // False for a NULL DACL (also a descriptor that has none): everybody
  // may do everything.
  bool has_dacl = true;
  std::vector<AccessEntry> dacl;  // in their order; empty: nobody is granted anything
};

// The SIDs that some entries stand in for.
constexpr char kCreatorOwnerSid[] = "S-1-3-0";
constexpr char kCreatorGroupSid[] = "S-1-3-1";
constexpr char kOwnerRightsSid[] = "S-1-3-4";
constexpr char kTrustedInstallerSid[] =
    "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Whether sid is on the administrators' side: the local system account
// (S-1-5-18), Administrators (S-1-5-32-544), TrustedInstaller's service SID
// and Power Users (S-1-5-32-547), who on XP and 2003 can make themselves
// administrators. Every other SID is a user's, the well-known groups every
// user is in and the service accounts as well.
bool IsAdministratorsSide(const std::string& sid);

// What the generic rights stand for on objects of one type, as Windows'
// GENERIC_MAPPING gives it.
struct GenericMapping {
  uint32_t read, write, execute, all;
};
constexpr GenericMapping kFileGenericMapping = {kFileGenericRead, kFileGenericWrite,
                                                kFileGenericExecute, kFileAllAccess};

// The generic rights in mask replaced by the rights they stand for in
// mapping; the others as they are.
uint32_t MapGenericRights(uint32_t mask, const GenericMapping& mapping);

// The generic rights in mask replaced by the file rights they stand for
// (GENERIC_READ by FILE_GENERIC_READ...), as Windows maps them for files.
inline uint32_t MapGenericFileRights(uint32_t mask) {
  return MapGenericRights(mask, kFileGenericMapping);
}

// Whom an entry of an object's list grants its rights to on the object
// itself (a folder, a mutex), as the folder and lock rules take it.
enum class Grantee {
  // Nobody there: a denying entry, an inherit-only one, and CREATOR OWNER
  // and CREATOR GROUP ones, which stand for whoever makes an object below.
  kNobody,
  kOwner,  // the object's owner: an OWNER RIGHTS entry
  kSid,    // the entry's SID (empty: one the tool cannot name)
};
Grantee GranteeOnObject(const AccessEntry& entry);

// Whose the folder with this descriptor is:
// - the user's, when its owner is a user or there is none, when it has a
//   NULL DACL, or when an allowing entry that applies to the folder itself
//   (not inherit-only) grants a user kChangingRights, its rights mapped
//   first (GENERIC_ALL maps to all of them; GENERIC_WRITE to adding only);
// - add-only, when such entries grant users kAddingRights and nothing of
//   kChangingRights;
// - the administrators' otherwise.
// CREATOR OWNER and CREATOR GROUP entries grant nothing on the folder
// itself; OWNER RIGHTS entries grant the owner. Denying entries are not
// looked at: a folder that denies a user something is no less his.
FolderKind ClassifyFolder(const SecurityInfo& info);

// A token by its SIDs, for the double of the access check.
struct TokenModel {
  std::string user;
  std::vector<std::string> enabled_groups;
  // Held only to deny: they match denying entries, never allowing ones
  // (also the user's own SID, when it is here).
  std::vector<std::string> deny_only;
};

// The rights of desired (mapped, see MapGenericFileRights) that the DACL
// grants the token, as Windows' access check walks it: the entries in
// order, inherit-only ones skipped, each right decided by the first entry
// that names it and matches the token (a denying one by any of its SIDs,
// an allowing one by its user or an enabled group), each entry's rights
// mapped. OWNER RIGHTS entries match the token when it owns the folder;
// the owner is granted READ_CONTROL and WRITE_DAC beyond the DACL unless
// there is an OWNER RIGHTS entry. A NULL DACL grants everything. With
// MAXIMUM_ALLOWED in desired: every right granted.
uint32_t GrantedAccess(const SecurityInfo& info, const TokenModel& token, uint32_t desired);

// The rights the run acts with in a folder: the standard user's where the
// folder is his and his token is granted there the rights of what the run
// does (user_granted); otherwise, and in add-only folders, the run's own.
bool ActsAsUser(FolderKind kind, bool user_granted);

}  // namespace qvn

#endif  // QVN_PLATFORM_FOLDER_TRUST_H_
