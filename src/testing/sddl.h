// Security descriptors written as Windows writes them in text (SDDL), read
// into the SecurityInfo that the folder rules take: so that the tests and
// the doubles state a folder's rights the way Windows shows them, and the
// same text can go through Windows' own converter under Wine.
#ifndef QVN_TESTING_SDDL_H_
#define QVN_TESTING_SDDL_H_

#include <string>

#include "platform/folder_trust.h"

namespace qvn {

// Reads "O:owner G:group D:flags(ace)(ace)..." (each part optional, in that
// order, the group read and dropped). An ACE is "(A|D;flags;rights;;;sid)"
// with the flags OI CI NP IO ID; rights as 0x... or a run of the codes FA
// FR FW FX GA GR GW GX SD RC WD WO and the directory codes that file rights
// reuse (CC DC LC SW RP WP DT LO CR); a SID as S-1-... or one of SY BA BU
// AU WD IU LS NS PU AN CO CG OW. "D:NO_ACCESS_CONTROL" is a NULL DACL, as
// is no "D:" at all; "D:" alone is an empty one, which grants nobody
// anything. The DACL flags (P, AI, AR) are read and dropped. False for
// anything else.
bool ParseSddl(const std::string& text, SecurityInfo* info);

}  // namespace qvn

#endif  // QVN_TESTING_SDDL_H_
