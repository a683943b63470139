#include "library/package.h"

namespace qvn {

void RegisterPackage(Platform& /*platform*/) {}

}  // namespace qvn
