// The description of a package file, read from its resources without
// running any of its code.
#ifndef QVN_LIBRARY_PACKAGE_DESCRIPTION_H_
#define QVN_LIBRARY_PACKAGE_DESCRIPTION_H_

#include <string>
#include <vector>

#include "base/user_rights.h"
#include "platform/platform.h"

namespace qvn {

// The "DESCRIPTION" RT_RCDATA resource as ANSI text: UTF-16 up to its first
// NUL, at most to the end of the resource; empty when there is none. It is
// read from the first language resource module beside the package that
// loads, else from the package itself. A file whose resource runs past its
// end counts as one that does not load (ERROR_BAD_EXE_FORMAT). Raises
// EPackageError when the package cannot be loaded either. Every module
// loaded is freed before it returns.
std::string GetPackageDescription(Platform& platform, const std::string& path);
// The same in the package's folder as decided already (FolderAccess on the
// folder part of path), which the caller holds for more than this.
std::string GetPackageDescription(Platform& platform, FolderAccess& folder,
                                  const std::string& path);

// The language resource modules tried for a package, in order: the path
// with what follows its last "." replaced by the locale override, the
// thread's abbreviated language name, then that name's first two letters.
std::vector<std::string> LanguageModulePaths(Platform& platform, const std::string& path);

// The locale override that the IDEs' run-time keeps for a program: the
// value named by the program's long path under "Software\Borland\Locales"
// (else "Software\Borland\Delphi\Locales"), else that key's default value.
std::string LocaleOverride(Platform& platform);

}  // namespace qvn

#endif  // QVN_LIBRARY_PACKAGE_DESCRIPTION_H_
