// The product's component palette page in the IDE's per-user settings.
#ifndef QVN_LIBRARY_PALETTE_H_
#define QVN_LIBRARY_PALETTE_H_

#include "platform/platform.h"

namespace qvn {

// Deletes every value of the current IDE target's "Palette" key whose name
// holds the product's name, case ignored. Nothing happens when the key
// cannot be opened with full access; a value that cannot be deleted stays.
void RemovePalettePage(Platform& platform);

}  // namespace qvn

#endif  // QVN_LIBRARY_PALETTE_H_
