#include "library/package.h"

#include <vector>

#include "base/text.h"
#include "ide/run_state.h"
#include "ide/targets.h"
#include "library/library_path.h"
#include "library/package_description.h"
#include "library/package_imports.h"
#include "library/palette.h"
#include "platform/paths.h"
#include "registry/registry.h"

namespace qvn {
namespace {

bool IsDirectory(FileSystem& files, const std::string& path) {
  uint32_t attributes = files.GetFileAttributes(path);
  return attributes != kInvalidFileAttributes && (attributes & kFileAttributeDirectory) != 0;
}

// The IDE's list of the packages its user unticked: values named as in
// "Known Packages", with the description as data.
const char kDisabledPackagesKey[] = "\\Disabled Packages";

// Where the directory of a value name of the package ends: the name's final
// component is the package file name, and the directory is the name without
// that "\" and file name. npos for any other name.
size_t RegisteredDirEnd(Platform& platform, const std::string& name) {
  const std::string suffix = platform.locale.AnsiUpperCase("\\" + PackageFileName(IdeIndex));
  const std::string upper = platform.locale.AnsiUpperCase(name);
  if (upper.size() < suffix.size()) return std::string::npos;
  const size_t at = upper.size() - suffix.size();
  // The backslash must be a character of its own: in C:\Pkg\表qvn.bpl on
  // code page 932 the byte before "qvn.bpl" ends 表.
  if (upper.compare(at, suffix.size(), suffix) != 0 || !IsCharStart(platform.locale, upper, at))
    return std::string::npos;
  return at;
}

// Takes every earlier registration of the package out of the open "Known
// Packages" key, with its library path entries.
//
// The value is the only record of which entries are the tool's, so it goes
// last: a run killed before it leaves the record, and the next run takes
// out what is left. (An install writes its value first, for the same
// reason.)
void RemoveRegistrations(Platform& platform, TRegistry& known) {
  // Names are taken once, so that the deletions do not disturb the walk.
  std::vector<std::string> names;
  known.GetValueNames(&names);
  for (const std::string& name : names) {
    const size_t at = RegisteredDirEnd(platform, name);
    if (at == std::string::npos) continue;
    const std::string dir = name.substr(0, at);
    EditLibraryPath(platform, SearchPathValue, dir, false);
    EditLibraryPath(platform, BrowsingPathValue, SourceDirOf(platform, dir), false);
    known.DeleteValue(name);  // one that stays has lost its entries all the same
  }
}

// Takes the package's entries out of "Disabled Packages", where the IDE
// keeps a package its user unticked: a package installed again would stay
// off with no word why, and an uninstall would leave an entry for a file
// that is gone. The library paths are the "Known Packages" entries'
// business. A missing key stays missing; a value that cannot be deleted
// stays.
void RemoveDisabledEntries(Platform& platform) {
  TRegistry disabled(platform);
  if (!disabled.OpenKey(IdeRegistryKey(IdeIndex) + kDisabledPackagesKey)) return;
  std::vector<std::string> names;
  disabled.GetValueNames(&names);
  for (const std::string& name : names)
    if (RegisteredDirEnd(platform, name) != std::string::npos) disabled.DeleteValue(name);
}

void AddRegistration(Platform& platform, TRegistry& known) {
  const std::string dir = PackageDirForIde(platform);
  const std::string src = SourceDirOf(platform, dir);
  const std::string file = "\\" + PackageFileName(IdeIndex);
  // The file and the disk are reached through the directory as given; only
  // the registered texts carry the IDE's root macro. The package's folder
  // is decided once, for its description and its imports, and held
  // meanwhile.
  FolderAccess package_folder(platform, FolderOf(platform.locale, PackageDir + file));
  const std::string description =
      GetPackageDescription(platform, package_folder, PackageDir + file);
  known.WriteString(dir + file, description);
  EditLibraryPath(platform, SearchPathValue, dir, true);
  if (!src.empty() && IsDirectory(platform.files, SourceDirOf(platform, PackageDir)))
    EditLibraryPath(platform, BrowsingPathValue, src, true);
  // Said now, before the IDE says it on its next start.
  ReportMissingImports(platform, package_folder, PackageDir + file);
}

}  // namespace

void RegisterPackage(Platform& platform) {
  {
    TRegistry known(platform);
    const bool opened = known.OpenKey(IdeRegistryKey(IdeIndex) + KnownPackagesKey);
    if (opened) RemoveRegistrations(platform, known);
    // Before the new registration is written, and on uninstall as well.
    RemoveDisabledEntries(platform);
    if (opened && !Uninstalling) AddRegistration(platform, known);
  }
  // Only after "Known Packages" is closed again.
  if (Uninstalling) RemovePalettePage(platform);
}

std::string PackageDirForIde(Platform& platform) {
  std::string result = PackageDir;
  TRegistry reg(platform);
  reg.SetRootKey(RootKey::kLocalMachine);
  if (!reg.OpenKeyReadOnly(IdeRegistryKey(IdeIndex))) return result;
  const std::string root = reg.ReadString(RootDirValue);
  // A plain text test at the start, blind to path separators; an empty
  // root never matches.
  if (Pos(platform.locale.AnsiUpperCase(root), platform.locale.AnsiUpperCase(result)) != 1)
    return result;
  // The macro stands for the IDE's folder, so it takes that folder's place
  // only where the match ends at a backslash: C:\D5X\Lib lies outside an IDE
  // in C:\D5 and keeps its text, and a RootDir with a trailing backslash
  // gives "$(DELPHI)\Lib", not "$(DELPHI)Lib", whose Source folder is lost.
  // Backslashes count as characters: a RootDir C:\表 on code page 932 ends
  // in the byte of one, but not in a backslash.
  Locale& locale = platform.locale;
  const size_t folder =
      LastCharIndex(locale, root, '\\') == root.size() - 1 ? root.size() - 1 : root.size();
  if (result.size() > folder && result[folder] == '\\' && IsCharStart(locale, result, folder))
    result = IdeRootMacro(IdeIndex) + result.substr(folder);
  return result;
}

}  // namespace qvn
