// The rights of the user whose settings a run edits. The tool usually runs
// elevated, yet some of what it touches lies where an unelevated user can
// change things: there it must act with no more rights than such a user
// has, so that a link he planted leads nowhere he could not go himself
// (docs/trust.md). An interface so that the logic tests can give a run any
// such token and profile (TestSystem); the real one is Win32System.
#ifndef QVN_PLATFORM_RIGHTS_H_
#define QVN_PLATFORM_RIGHTS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/error_codes.h"
#include "platform/folder_trust.h"

namespace qvn {

// This thread acting with a standard user's rights; it acts with the
// tool's own again when this object goes away.
class Impersonation {
 public:
  virtual ~Impersonation() = default;
};

class Rights {
 public:
  virtual ~Rights() = default;

  // Makes this thread act with a token built once per run from the tool's
  // own: every group that a standard user's token lacks is deny-only (the
  // account itself too in a run as the local system account), no privilege
  // but change-notify is left, and from Vista on it has medium integrity.
  // kErrorSuccess with *acting set, or the error of a token that could not
  // be built or taken on; the caller must then leave alone what it meant to
  // touch with it.
  virtual Win32Error ActAsStandardUser(std::unique_ptr<Impersonation>* acting) = 0;

  // Whether that token is granted every one of rights (generic rights are
  // mapped for files) by a folder with this descriptor: an access check of
  // the token against it, never a try. False where that cannot be told,
  // as with no token.
  virtual bool StandardUserIsGranted(const SecurityInfo& folder, uint32_t rights) = 0;

  // The profile folder that Windows records for the user of the tool's
  // token (its ProfileList entry), not one that the environment names:
  // the environment is the caller's. Empty when none is recorded.
  virtual std::string UserProfileFolder() = 0;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_RIGHTS_H_
