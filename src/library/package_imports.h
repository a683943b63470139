// What a package needs from elsewhere: the modules named in its import
// table, read from the file as data, and whether the IDE's loader will
// find each of them.
#ifndef QVN_LIBRARY_PACKAGE_IMPORTS_H_
#define QVN_LIBRARY_PACKAGE_IMPORTS_H_

#include <string>
#include <vector>

#include "base/user_rights.h"
#include "platform/platform.h"

namespace qvn {

// The names of the DLLs and packages that a PE image (the bytes of its
// file) imports, in the order of its import directory, each once (letter
// case aside): what the Windows loader loads before the image's code can
// run. Nothing of the image runs; every reference is checked against the
// bytes. False, with *names empty, when the bytes hold no PE image or its
// import directory does not lie whole in the file; an image without one
// gives true and no names.
bool ReadImportNames(const std::string& image, std::vector<std::string>* names);

// The PATH that the IDE starts with: the machine's PATH and then the
// user's, from the registry, their %NAME% references expanded (each name
// from the user's variables, else the machine's, else the tool's own
// environment, for those Windows sets itself). The tool's own PATH is not
// it: an installer may have changed it, or started before a change.
std::string IdePath(Platform& platform);

// Expands the %NAME% references in text by the same rules; a name found
// nowhere stays as it is written.
std::string ExpandVariables(Platform& platform, const std::string& text);

// The folders where the loader of the current target's IDE looks for what
// a package imports, in its order: the IDE's Bin folder, the system folders
// and the Windows folder, then each folder on the IDE's PATH. A PATH entry
// that is not a full path (it would be taken from the IDE's current
// folder) is left out.
std::vector<std::string> LoaderFolders(Platform& platform);

// One warning for each module that the package file imports and that the
// IDE's loader finds in none of LoaderFolders: the IDE loads a package by
// its full path, but looks for the package's imports only there, not in
// the package's own folder, so it finds such a module only when another
// package has loaded it first. Only the package itself: a language
// resource module is loaded as data, its imports never resolved. Nothing
// is changed for it. A file that cannot be read, or whose import directory
// is damaged, gives no warning. The PATH is the user's to choose: only its
// folders on a drive of this machine are looked at, and through
// FileSystem::ProbeAttributes; a warning names the others (a share, a
// device, a "\\?\" path, a network drive) as not looked at.
void ReportMissingImports(Platform& platform, const std::string& package_path);
// The same with the package read in its folder as decided already
// (FolderAccess on the folder part of package_path); the rest, the loader's
// folders, is looked at with the run's own rights, as above.
void ReportMissingImports(Platform& platform, FolderAccess& folder,
                          const std::string& package_path);

}  // namespace qvn

#endif  // QVN_LIBRARY_PACKAGE_IMPORTS_H_
