// The token each kind of run acts with where a user can change things (the
// one Rights::ActAsStandardUser builds from the run's own), as its SIDs:
// what the double of the access check decides by. The accounts are made up
// ones of one machine, S-1-5-21-1-2-3-N: 1000 is an administrator, 1001 a
// standard user.
#ifndef QVN_TESTING_RUN_TOKENS_H_
#define QVN_TESTING_RUN_TOKENS_H_

#include "platform/folder_trust.h"

namespace qvn {

constexpr char kAdministratorAccount[] = "S-1-5-21-1-2-3-1000";
constexpr char kStandardUserAccount[] = "S-1-5-21-1-2-3-1001";

// An administrator's elevated run from Vista on: UAC's groups of a logon at
// the console, with Administrators and "local account and member of
// Administrators" (S-1-5-114) held to deny only.
inline TokenModel ElevatedAdministratorRun() {
  return {kAdministratorAccount,
          {"S-1-1-0", "S-1-2-0", "S-1-2-1", "S-1-5-4", "S-1-5-11", "S-1-5-15", "S-1-5-32-545",
           "S-1-5-113", "S-1-5-5-0-1234"},
          {"S-1-5-32-544", "S-1-5-114"}};
}

// A run as the local system account (Windows Installer's deferred custom
// actions, a deployment service): its token has Everyone and Authenticated
// Users but no INTERACTIVE and no Users; the account itself and
// Administrators are held to deny only.
inline TokenModel LocalSystemRun() {
  return {"S-1-5-18", {"S-1-1-0", "S-1-5-11"}, {"S-1-5-18", "S-1-5-32-544"}};
}

// An administrator on XP or 2003, where there is no UAC: the groups of an
// interactive logon, Administrators held to deny only.
inline TokenModel XpAdministratorRun() {
  return {kAdministratorAccount,
          {"S-1-1-0", "S-1-2-0", "S-1-5-4", "S-1-5-11", "S-1-5-32-545", "S-1-5-5-0-1234"},
          {"S-1-5-32-544"}};
}

// A standard user's own run: nothing of his token is his to lose.
inline TokenModel StandardUserRun() {
  return {kStandardUserAccount,
          {"S-1-1-0", "S-1-2-0", "S-1-2-1", "S-1-5-4", "S-1-5-11", "S-1-5-15", "S-1-5-32-545",
           "S-1-5-113", "S-1-5-5-0-1234"},
          {}};
}

}  // namespace qvn

#endif  // QVN_TESTING_RUN_TOKENS_H_
