// Folder descriptors as Windows has them, in SDDL, with whose each folder
// is and what each kind of run does in it: run over the folder rules and
// the double of the access check natively (folder_trust_double_test.cc),
// and over Windows' own converter, the Win32 reading and the real access
// check under Wine (folder_trust_win32_test.cc).
#ifndef QVN_TESTS_CONTRACT_FOLDER_TRUST_CASES_H_
#define QVN_TESTS_CONTRACT_FOLDER_TRUST_CASES_H_

#include "platform/folder_trust.h"
#include "testing/run_tokens.h"

namespace qvn {

// The kinds of run, in the order of FolderCase's columns.
struct RunKind {
  const char* name;
  TokenModel token;
};
inline const RunKind kRunKinds[] = {
    {"an elevated administrator", ElevatedAdministratorRun()},
    {"the local system account", LocalSystemRun()},
    {"an administrator on XP", XpAdministratorRun()},
    {"a standard user", StandardUserRun()},
};
constexpr int kRunKindCount = 4;

struct FolderCase {
  const char* name;
  const char* sddl;
  FolderKind kind;
  // Per kind of run (kRunKinds' order), whether its restricted token is
  // granted kEditRights in the folder: '+' or '-'.
  const char* granted;
  // Per kind of run, the rights an edit there acts with: 'u' the user's
  // (the restricted token's), '.' the run's own.
  const char* acts;
};

constexpr FolderKind kAdmins = FolderKind::kAdministrators;
constexpr FolderKind kAddOnly = FolderKind::kAddOnly;
constexpr FolderKind kUsers = FolderKind::kUser;

// TrustedInstaller's service SID, for the system's own folders.
#define QVN_TI "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
// The standard user of run_tokens.h.
#define QVN_USER "S-1-5-21-1-2-3-1001"
// What the administrators' side has on every folder below.
#define QVN_ADMINS "(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"

inline const FolderCase kFolderCases[] = {
    {"administrators only", "O:BAG:SYD:PAI" QVN_ADMINS, kAdmins, "----", "...."},
    {"Program Files as from Vista on: TrustedInstaller's, users may read",
     "O:" QVN_TI "G:" QVN_TI "D:PAI(A;;FA;;;" QVN_TI ")(A;CIIO;GA;;;" QVN_TI
     ")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)"
     "(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;S-1-15-2-1)"
     "(A;OICIIO;GXGR;;;S-1-15-2-1)",
     kAdmins, "----", "...."},
    {"Users may modify", "O:BAD:PAI" QVN_ADMINS "(A;OICI;0x1301bf;;;BU)", kUsers, "+-++", "u.uu"},
    {"Authenticated Users may modify", "O:BAD:PAI" QVN_ADMINS "(A;OICI;0x1301bf;;;AU)", kUsers,
     "++++", "uuuu"},
    {"INTERACTIVE may modify (not below: NP)", "O:BAD:PAI" QVN_ADMINS "(A;OICINP;0x1301bf;;;IU)",
     kUsers, "+-++", "u.uu"},
    {"Everyone has full control", "O:BAD:PAI" QVN_ADMINS "(A;OICI;FA;;;WD)", kUsers, "++++",
     "uuuu"},
    // Authenticated Users may make folders in it (LC, 0x4); "Modify" only
    // passes to what they make.
    {"the root of C: from Windows 7 on",
     "O:" QVN_TI "G:" QVN_TI "D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
     "(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)",
     kAddOnly, "----", "...."},
    // What a folder made there gets: an IDE in C:\Delphi5.
    {"a folder made below the root of C:",
     "O:BAD:AI(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)(A;OICIID;FA;;;BA)"
     "(A;OICIID;FA;;;SY)(A;OICIID;0x1200a9;;;BU)",
     kUsers, "++++", "uuuu"},
    {"the root of C: on XP and 2003",
     "O:BAD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;BU)"
     "(A;CI;LC;;;BU)(A;CIIO;DC;;;BU)(A;;0x1200a9;;;WD)",
     kAddOnly, "----", "...."},
    // Users may add files and folders, and set their attributes.
    {"ProgramData: Users may add",
     "O:SYG:SYD:P" QVN_ADMINS "(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;BU)(A;CI;0x116;;;BU)", kAddOnly,
     "+-++", "...."},
    {"Users may add files only", "O:BAD:PAI" QVN_ADMINS "(A;;0x1200ab;;;BU)", kAddOnly, "+-++",
     "...."},
    // FILE_GENERIC_WRITE holds adding, not deleting.
    {"Users: GENERIC_WRITE and GENERIC_READ", "O:BAD:PAI" QVN_ADMINS "(A;;GWGR;;;BU)", kAddOnly,
     "+-++", "...."},
    {"Authenticated Users: GENERIC_ALL on the folder itself", "O:BAD:PAI" QVN_ADMINS "(A;;GA;;;AU)",
     kUsers, "++++", "uuuu"},
    {"Authenticated Users: GENERIC_ALL inherit-only",
     "O:BAD:PAI" QVN_ADMINS "(A;OICIIO;GA;;;AU)(A;;0x1200a9;;;AU)", kAdmins, "----", "...."},
    {"Everyone: delete-child alone", "O:BAD:PAI" QVN_ADMINS "(A;;0x1200a9;;;BU)(A;;DT;;;WD)",
     kUsers, "----", "...."},
    {"Authenticated Users: delete alone", "O:BAD:PAI" QVN_ADMINS "(A;;0x1200a9;;;BU)(A;;SD;;;AU)",
     kUsers, "----", "...."},
    {"Users: write-DAC alone", "O:BAD:PAI" QVN_ADMINS "(A;;0x1200a9;;;BU)(A;;WD;;;BU)", kUsers,
     "----", "...."},
    {"INTERACTIVE: write-owner alone", "O:BAD:PAI" QVN_ADMINS "(A;;0x1200a9;;;BU)(A;;WO;;;IU)",
     kUsers, "----", "...."},
    // His own folder that he may only read: owning it gives him its
    // rights list (READ_CONTROL, WRITE_DAC), nothing to edit with.
    {"a user as owner", "O:" QVN_USER "D:PAI" QVN_ADMINS "(A;OICI;0x1200a9;;;BU)", kUsers, "----",
     "...."},
    {"no owner named", "D:PAI" QVN_ADMINS "(A;OICI;0x1200a9;;;BU)", kUsers, "----", "...."},
    {"no owner named, Authenticated Users may modify", "D:PAI" QVN_ADMINS "(A;OICI;0x1301bf;;;AU)",
     kUsers, "++++", "uuuu"},
    {"CREATOR OWNER and CREATOR GROUP entries",
     "O:BAD:PAI" QVN_ADMINS "(A;OICIIO;GA;;;CO)(A;;FA;;;CO)(A;;FA;;;CG)(A;OICI;0x1200a9;;;BU)",
     kAdmins, "----", "...."},
    {"OWNER RIGHTS with a user as owner",
     "O:" QVN_USER "D:PAI" QVN_ADMINS "(A;;0x1301bf;;;OW)(A;OICI;0x1200a9;;;BU)", kUsers, "---+",
     "...u"},
    {"OWNER RIGHTS with the administrators as owner",
     "O:BAD:PAI" QVN_ADMINS "(A;;FA;;;OW)(A;OICI;0x1200a9;;;BU)", kAdmins, "----", "...."},
    // Windows' own order: the denying entries first. The folder stays his.
    {"Authenticated Users denied all, then allowed to modify",
     "O:BAD:PAI(D;;FA;;;AU)" QVN_ADMINS "(A;OICI;0x1301bf;;;AU)", kUsers, "----", "...."},
    {"Everyone denied its rights list, Authenticated Users may modify",
     "O:BAD:PAI(D;;WDWO;;;WD)" QVN_ADMINS "(A;OICI;0x1301bf;;;AU)", kUsers, "++++", "uuuu"},
    // Out of Windows' order: what comes first decides.
    {"Authenticated Users allowed to modify, then denied all",
     "O:BAD:PAI" QVN_ADMINS "(A;OICI;0x1301bf;;;AU)(D;;FA;;;AU)", kUsers, "++++", "uuuu"},
    {"a Users' deny on the administrators' folder",
     "O:BAD:PAI(D;OICI;FA;;;BU)" QVN_ADMINS "(A;OICI;0x1200a9;;;AU)", kAdmins, "----", "...."},
    {"Power Users may modify",
     "O:BAD:PAI" QVN_ADMINS "(A;OICI;0x1301bf;;;PU)(A;OICI;0x1200a9;;;BU)", kAdmins, "----",
     "...."},
    {"a service's SID has full control",
     "O:BAD:PAI" QVN_ADMINS "(A;OICI;FA;;;S-1-5-80-1-2-3-4-5)(A;OICI;0x1200a9;;;BU)", kUsers,
     "----", "...."},
    {"LocalService and NetworkService",
     "O:BAD:PAI" QVN_ADMINS "(A;OICI;FA;;;LS)(A;OICI;0x1301bf;;;NS)(A;OICI;0x1200a9;;;BU)", kUsers,
     "----", "...."},
    {"a NULL DACL", "O:BAG:BAD:NO_ACCESS_CONTROL", kUsers, "++++", "uuuu"},
    {"an empty DACL", "O:BAG:BAD:", kAdmins, "----", "...."},
};

#undef QVN_TI
#undef QVN_USER
#undef QVN_ADMINS

}  // namespace qvn

#endif  // QVN_TESTS_CONTRACT_FOLDER_TRUST_CASES_H_
