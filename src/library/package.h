// The package step of one IDE target.
#ifndef QVN_LIBRARY_PACKAGE_H_
#define QVN_LIBRARY_PACKAGE_H_

#include <string>

#include "platform/platform.h"

namespace qvn {

// Removes earlier registrations of the package from the IDE's "Known
// Packages", each one's library path entries before its value, and its
// entries from "Disabled Packages", then registers it anew (the value
// before its entries), or on uninstall removes the product's palette page.
// Whatever the point a run is killed at, the same command run again ends as
// an uninterrupted run.
void RegisterPackage(Platform& platform);

// The directory to register with the current IDE target: PackageDir, with a
// leading match of the IDE's RootDir replaced by the IDE's root macro
// ("$(DELPHI)" or "$(BCB)"), so that the registration survives a move of the
// IDE.
std::string PackageDirForIde(Platform& platform);

}  // namespace qvn

#endif  // QVN_LIBRARY_PACKAGE_H_
