// The help step of one IDE target.
#ifndef QVN_HELP_HELP_REGISTRATION_H_
#define QVN_HELP_HELP_REGISTRATION_H_

#include <string>

#include "base/trust_policy.h"
#include "platform/platform.h"

namespace qvn {

// Registers (or removes) the product's help with Windows Help and merges it
// into (or out of) the IDE's help contents, index and link files.
// Also edits the copies of the IDE's help files that Windows keeps in the
// VirtualStore of the user the tool runs as, and his own Windows Help
// indexes, below the roots that policy refuses links below.
void RegisterHelp(Platform& platform, const TrustPolicy& policy);

// Where Windows (Vista and later) keeps the running user's copy of path
// when a program without a manifest, not elevated, wrote it in a protected
// folder: the VirtualStore below the user's profile folder as Windows
// records it (TrustPolicy::virtual_store), followed by path without its
// drive, its folder in its long form. Empty when no profile is recorded,
// or path is not on the system drive, the only one that Windows
// virtualises.
std::string VirtualStoreCopyOf(Platform& platform, const TrustPolicy& policy,
                               const std::string& path);

}  // namespace qvn

#endif  // QVN_HELP_HELP_REGISTRATION_H_
