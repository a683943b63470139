// The rule that the standard user's token is built by, apart so that the
// tests can try it on groups that Wine's own token lacks.
#ifndef QVN_PLATFORM_WIN32_USER_TOKEN_H_
#define QVN_PLATFORM_WIN32_USER_TOKEN_H_

#include "platform/win32/windows.h"

namespace qvn {

// Whether UAC's filtered token, the one a standard user of the machine
// gets, holds this group of an administrator's token for denying only:
// the built-in groups of administrators and operators, the domain's
// administrator and controller groups, and "Local account and member of
// Administrators group" (S-1-5-114).
bool IsFilteredGroup(PSID sid);

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_USER_TOKEN_H_
