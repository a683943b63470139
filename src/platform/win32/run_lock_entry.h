// An entry of a run lock's access list as the run reads it off the
// mutex's descriptor, apart so that the tests can read entries of every
// kind: Wine keeps no object whose list holds one of the kinds it does not
// know (object and callback entries), while Windows may.
#ifndef QVN_PLATFORM_WIN32_RUN_LOCK_ENTRY_H_
#define QVN_PLATFORM_WIN32_RUN_LOCK_ENTRY_H_

#include "platform/run_lock.h"
#include "platform/win32/windows.h"

namespace qvn {

// The entry that ace (in a list that GetAce gave) is to the lock rules
// (LetsOthersSeize): an allowing or a denying one with its mask and SID;
// one of the denying kinds (object and callback ones too) as denying; any
// other, whose grantee the tool does not read, as allowing everything to a
// SID it cannot name.
MutexAccessEntry LockEntryOf(const ACE_HEADER* ace);

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_RUN_LOCK_ENTRY_H_
