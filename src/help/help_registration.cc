#include "help/help_registration.h"

namespace qvn {

void RegisterHelp(Platform& /*platform*/) {}

}  // namespace qvn
