// The pretend machine of the demo: Delphi 5 and C++Builder 5 as their
// installers would leave them (per-user IDE settings, the machine-wide
// RootDir, registered help with its OpenHelp files), and the Quorvane
// product folder with its package, Source folder and help files.
#ifndef QVN_DEMO_FIXTURE_H_
#define QVN_DEMO_FIXTURE_H_

#include <string>
#include <vector>

namespace demo {

struct Ide {
  std::string title;      // "Delphi 5"
  std::string key;        // "Software\Borland\Delphi\5.0"
  std::string root_dir;   // its installation folder
  std::string help_base;  // "delphi5": the base name of its help files

  std::string UserKey() const { return "HKCU\\" + key; }
  std::string MachineKey() const { return "HKLM\\" + key; }
  std::string HelpDir() const { return root_dir + "\\Help"; }
  std::string HelpFile(const std::string& ext) const { return HelpDir() + "\\" + help_base + ext; }
};

// Delphi 5 and C++Builder 5, in the order the tool treats them.
const std::vector<Ide>& InstalledIdes();
// The registry keys of the three IDEs that this machine does not have.
const std::vector<std::string>& MissingIdeKeys();

extern const char kProductDir[];
extern const char kLibDir[];
extern const char kSourceDir[];
extern const char kHelpDir[];
extern const char kWindowsHelpKey[];
// What package.rc puts into the package's DESCRIPTION resource.
extern const char kDescription[];
// The palette page that the IDE adds once it has loaded the package.
extern const char kPalettePage[];

// Where a product keeps the package: qvn.bpl in its package folder, the
// Source folder beside it, and the help files in its help folder, or no help.
struct Product {
  std::string dir;   // "C:\Program Files\Quorvane"
  std::string lib;   // the package folder, below dir: "Lib"
  std::string help;  // the help folder, below dir: "Help"; empty for no help

  std::string LibDir() const { return dir + "\\" + lib; }
  std::string SourceDir() const { return dir + "\\Source"; }
  std::string HelpDir() const { return dir + "\\" + help; }
  bool HasHelp() const { return !help.empty(); }
  // Its folders that an install or uninstall changes.
  std::vector<std::string> Dirs() const;
};

// The demo's product: kProductDir, with kLibDir, kSourceDir and kHelpDir.
Product Quorvane();

// Writes the two IDEs and the product folder; package_file is the built
// package, copied to kLibDir\qvn.bpl.
void BuildFixture(const std::string& package_file);
// Its two halves. The IDEs alone are what an installer finds; the product's
// files (LIB\qvn.bpl copied from package_file, Source, and HELP when the
// product has help) below dir are what it ships.
void BuildIdes();
void WriteProduct(const std::string& dir, const std::string& package_file,
                  const Product& product = Quorvane());

// What happens while the product is in use: each IDE loads the package and
// adds its palette page, and Windows Help rebuilds its .gid files.
void UseIdes();

}  // namespace demo

#endif  // QVN_DEMO_FIXTURE_H_
