// The five IDEs the tool serves and everything derived from a target index,
// with the tool's fixed texts. What tells one IDE from another is said here
// alone: the product follows from comparing the index with 3 (there is no
// table of products), the version from VersionDigits; no step compares an
// index itself.
#ifndef QVN_IDE_TARGETS_H_
#define QVN_IDE_TARGETS_H_

#include <cstdint>
#include <string>

namespace qvn {

// Element index is the version digit of target index:
// 0 Delphi 4, 1 Delphi 5, 2 Delphi 6, 3 C++Builder 4, 4 C++Builder 5.
constexpr char VersionDigits[] = "45645";
constexpr uint8_t kTargetCount = 5;

constexpr char RootDirValue[] = "RootDir";
constexpr char SearchPathValue[] = "Search Path";
constexpr char BrowsingPathValue[] = "Browsing Path";
constexpr char KnownPackagesKey[] = "\\Known Packages";
constexpr char LibraryKey[] = "\\Library";
constexpr char PaletteKey[] = "\\Palette";
constexpr char SourceDirName[] = "Source";
constexpr char ProductName[] = "Quorvane";
constexpr char HelpFileName[] = "qvn.hlp";
constexpr char ContentsFileName[] = "qvn.cnt";
constexpr char TocFileName[] = "qvn.toc";
constexpr char HelpIndexTitle[] = "Quorvane Help =";

// "D<digit>" or "C<digit>": the code that names the target on the command
// line ("D4", "D5", "D6", "C4", "C5").
std::string IdeTargetCode(uint8_t index);
// "Delphi 5", "C++Builder 4": the IDE as its users name it.
std::string IdeName(uint8_t index);
// The IDE's program in its Bin folder: "delphi32.exe" or "bcb.exe".
std::string IdeProgramName(uint8_t index);
// Software\Borland\<product>\<digit>.0, without a backslash at either end.
std::string IdeRegistryKey(uint8_t index);
// "delphi<digit>" or "bcb<digit>": the IDE's help file base name.
std::string IdeHelpBaseName(uint8_t index);
// "qvn.bpl" for every target.
std::string PackageFileName(uint8_t index);
// "$(DELPHI)" or "$(BCB)": the macro under which the IDE expands its own
// root directory in its library paths and package names.
std::string IdeRootMacro(uint8_t index);

// The IDE's help contents, index and link files, each its help base path
// (folder and base name) and an extension: ".ohc", ".ohi" and ".ohl",
// but Delphi 4 keeps its contents and its index in one ".cnt" file and its
// links in a ".cfg" file.
struct IdeHelpFiles {
  const char* contents;
  const char* index;
  const char* link;
};
IdeHelpFiles IdeHelpFilesOf(uint8_t index);
// What the product's contents file includes to reach the IDE's link file,
// given the IDE's help base path: the link file's name alone (delphi5.ohl),
// found beside the product's file through Windows Help, or for Delphi 4,
// whose Windows Help looks nowhere else, its full path.
std::string IdeIncludeTarget(uint8_t index, const std::string& help_base);

}  // namespace qvn

#endif  // QVN_IDE_TARGETS_H_
