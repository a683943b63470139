#include "library/package.h"

#include <vector>

#include "base/text.h"
#include "ide/run_state.h"
#include "ide/targets.h"
#include "library/library_path.h"
#include "library/package_description.h"
#include "library/palette.h"
#include "registry/registry.h"

namespace qvn {
namespace {

// The macro under which each IDE expands its own root directory in the
// library paths and package names.
std::string IdeRootMacro(uint8_t index) { return index >= 3 ? "$(BCB)" : "$(DELPHI)"; }

bool IsDirectory(FileSystem& files, const std::string& path) {
  uint32_t attributes = files.GetFileAttributes(path);
  return attributes != kInvalidFileAttributes && (attributes & kFileAttributeDirectory) != 0;
}

// Takes every earlier registration of the package out of the open "Known
// Packages" key, with its library path entries. A registration is a value
// whose name's final component is the package file name; its directory is
// the name without that "\" and file name.
//
// The value is the only record of which entries are the tool's, so it goes
// last: a run killed before it leaves the record, and the next run takes
// out what is left. (An install writes its value first, for the same
// reason.)
void RemoveRegistrations(Platform& platform, TRegistry& known) {
  const std::string suffix = platform.locale.AnsiUpperCase("\\" + PackageFileName(IdeIndex));
  // Names are taken once, so that the deletions do not disturb the walk.
  std::vector<std::string> names;
  known.GetValueNames(&names);
  for (const std::string& name : names) {
    const std::string upper = platform.locale.AnsiUpperCase(name);
    if (upper.size() < suffix.size()) continue;
    const size_t at = upper.size() - suffix.size();
    // The backslash must be a character of its own: in C:\Pkg\表qvn.bpl on
    // code page 932 the byte before "qvn.bpl" ends 表.
    if (upper.compare(at, suffix.size(), suffix) != 0 || !IsCharStart(platform.locale, upper, at))
      continue;
    const std::string dir = name.substr(0, at);
    EditLibraryPath(platform, SearchPathValue, dir, false);
    EditLibraryPath(platform, BrowsingPathValue, SourceDirOf(platform, dir), false);
    known.DeleteValue(name);  // one that stays has lost its entries all the same
  }
}

void AddRegistration(Platform& platform, TRegistry& known) {
  const std::string dir = PackageDirForIde(platform);
  const std::string src = SourceDirOf(platform, dir);
  const std::string file = "\\" + PackageFileName(IdeIndex);
  // The file and the disk are reached through the directory as given; only
  // the registered texts carry the IDE's root macro.
  const std::string description = GetPackageDescription(platform, PackageDir + file);
  known.WriteString(dir + file, description);
  EditLibraryPath(platform, SearchPathValue, dir, true);
  if (!src.empty() && IsDirectory(platform.files, SourceDirOf(platform, PackageDir)))
    EditLibraryPath(platform, BrowsingPathValue, src, true);
}

}  // namespace

void RegisterPackage(Platform& platform) {
  {
    TRegistry known(platform.registry);
    if (known.OpenKey(IdeRegistryKey(IdeIndex) + KnownPackagesKey)) {
      RemoveRegistrations(platform, known);
      if (!Uninstalling) AddRegistration(platform, known);
    }
  }
  // Only after "Known Packages" is closed again.
  if (Uninstalling) RemovePalettePage(platform);
}

std::string PackageDirForIde(Platform& platform) {
  std::string result = PackageDir;
  TRegistry reg(platform.registry);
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
