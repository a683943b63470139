// The rules that the standard user's token is built by, apart so that the
// tests can try them on groups and levels that Wine's own token lacks or
// that Wine does not act on; and the read of a token's information, which
// the profile folder's lookup shares.
#ifndef QVN_PLATFORM_WIN32_USER_TOKEN_H_
#define QVN_PLATFORM_WIN32_USER_TOKEN_H_

#include <vector>

#include "platform/win32/windows.h"

namespace qvn {

// Whether UAC's filtered token, the one a standard user of the machine
// gets, holds this group of an administrator's token for denying only:
// the built-in groups of administrators and operators, the domain's
// administrator and controller groups, and "Local account and member of
// Administrators group" (S-1-5-114).
bool IsFilteredGroup(PSID sid);

// The SIDs of a token of user with these groups that the standard user's
// token holds for denying only: the filtered groups, and in a run as the
// local system account the account itself, which file rights grant by its
// own SID. They point into groups and user.
std::vector<SID_AND_ATTRIBUTES> DenyOnlySids(const TOKEN_GROUPS& groups, PSID user);

// Whether a token of this integrity level (its mandatory label, from Vista
// on) is given medium integrity: where it is above medium (high, system),
// never where it is medium or below already.
bool LowersToMediumIntegrity(PSID label);

// The token information block of class information, of any size, in
// *block; false with the system's error kept where it cannot be had.
bool QueryToken(HANDLE token, int information, std::vector<char>* block);

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_USER_TOKEN_H_
