// The help step of one IDE target.
#ifndef QVN_HELP_HELP_REGISTRATION_H_
#define QVN_HELP_HELP_REGISTRATION_H_

#include "platform/platform.h"

namespace qvn {

// Registers (or removes) the product's help with Windows Help and merges it
// into (or out of) the IDE's help contents, index and link files.
void RegisterHelp(Platform& platform);

}  // namespace qvn

#endif  // QVN_HELP_HELP_REGISTRATION_H_
