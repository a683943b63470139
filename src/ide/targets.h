// The five IDEs the tool serves and the names derived from a target index,
// with the tool's fixed texts.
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

// Software\Borland\<product>\<digit>.0, without a backslash at either end.
std::string IdeRegistryKey(uint8_t index);
// "delphi<digit>" or "bcb<digit>": the IDE's help file base name.
std::string IdeHelpBaseName(uint8_t index);
// "qvn.bpl" for every target.
std::string PackageFileName(uint8_t index);

}  // namespace qvn

#endif  // QVN_IDE_TARGETS_H_
