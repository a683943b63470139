#include "fixture.h"

#include <stdexcept>

#include "compare.h"
#include "platform/win32/windows.h"
#include "toolkit/files.h"
#include "toolkit/registry.h"

namespace demo {

using qvn::toolkit::MakeDirs;
using qvn::toolkit::PutString;
using qvn::toolkit::WriteFile;

const char kProductDir[] = "C:\\Program Files\\Quorvane";
// WriteProduct builds its folders from its dir argument, not from these constants, so each must
// stay kProductDir plus \Lib, \Source or \Help.
const char kLibDir[] = "C:\\Program Files\\Quorvane\\Lib";
const char kSourceDir[] = "C:\\Program Files\\Quorvane\\Source";
const char kHelpDir[] = "C:\\Program Files\\Quorvane\\Help";
const char kWindowsHelpKey[] = "HKLM\\Software\\Microsoft\\Windows\\Help";
const char kDescription[] = "Quorvane Components";
const char kPalettePage[] = "Quorvane";

namespace {

const Ide kDelphi5 = {"Delphi 5", "Software\\Borland\\Delphi\\5.0",
                      "C:\\Program Files\\Borland\\Delphi5", "delphi5"};
const Ide kBuilder5 = {"C++Builder 5", "Software\\Borland\\C++Builder\\5.0",
                       "C:\\Program Files\\Borland\\CBuilder5", "bcb5"};

struct Value {
  const char* key;  // below the IDE's per-user key
  const char* name;
  const char* data;
};

// The path of acmeqvn.bpl also ends in "qvn.bpl", so a tool that matched only the end of a path
// would take this foreign package for the product's. The path lists have no trailing semicolon,
// since AppendToList in the expected state puts one before each folder it adds.
const Value kDelphi5Values[] = {
    {"Known Packages", "$(DELPHI)\\Bin\\dclstd50.bpl", "Borland Standard Components"},
    {"Known Packages", "$(DELPHI)\\Bin\\dcldb50.bpl", "Borland Database Components"},
    {"Known Packages", "$(DELPHI)\\Bin\\dclnet50.bpl", "Borland Internet Components"},
    {"Known Packages", "C:\\Program Files\\Acme\\Bpl\\acmeqvn.bpl", "Acme Query Components"},
    {"Library", "Search Path",
     "$(DELPHI)\\Lib;$(DELPHI)\\Bin;$(DELPHI)\\Imports;$(DELPHI)\\Projects\\Bpl"},
    {"Library", "Browsing Path", "$(DELPHI)\\Source\\Vcl;$(DELPHI)\\Source\\Rtl\\Sys"},
    {"Library", "Package DPL Output", "$(DELPHI)\\Projects\\Bpl"},
    {"Palette", "Standard", "TFrames;TMainMenu;TPopupMenu;TLabel;TEdit;TMemo;TButton"},
    {"Palette", "Additional", "TBitBtn;TSpeedButton;TMaskEdit;TStringGrid;TImage"},
    {"Palette", "Data Access", "TDataSource;TTable;TQuery;TStoredProc;TDatabase"},
};

const Value kBuilder5Values[] = {
    {"Known Packages", "$(BCB)\\Bin\\dclstd50.bpl", "Borland Standard Components"},
    {"Known Packages", "$(BCB)\\Bin\\dcldb50.bpl", "Borland Database Components"},
    {"Known Packages", "$(BCB)\\Bin\\bcbsmp50.bpl", "Borland C++Builder Sample Components"},
    {"Library", "Search Path", "$(BCB)\\Lib;$(BCB)\\Lib\\Obj;$(BCB)\\Include;$(BCB)\\Include\\Vcl"},
    {"Library", "Browsing Path", "$(BCB)\\Source\\Vcl"},
    {"Palette", "Standard", "TFrames;TMainMenu;TPopupMenu;TLabel;TEdit;TMemo;TButton"},
    {"Palette", "Samples", "TGauge;TColorGrid;TSpinButton;TSpinEdit;TCalendar"},
};

// Stands for the binary .gid file that Windows Help builds from the
// OpenHelp files (a cache; deleting it makes Windows Help rebuild it).
std::string GidBytes(const Ide& ide) {
  // The explicit length 8 keeps the zero bytes; without it the string would end after three. The
  // result depends on the IDE alone, so UseIdes writes back the same content: 32 bytes for
  // delphi5.
  return std::string("\x3f\x5f\x03\x00\x00\x00\x00\x00", 8) + ide.help_base + " help index cache";
}

void WriteIdeHelp(const Ide& ide, const std::vector<std::string>& contents,
                  const std::vector<std::string>& index, const std::vector<std::string>& links) {
  MakeDirs(ide.HelpDir());
  WriteFile(ide.HelpFile(".hlp"), std::string("\x3f\x5f\x03\x00", 4) + ide.title + " help");
  WriteFile(ide.HelpFile(".ohc"), JoinLines(contents));
  WriteFile(ide.HelpFile(".ohi"), JoinLines(index));
  WriteFile(ide.HelpFile(".ohl"), JoinLines(links));
  WriteFile(ide.HelpFile(".gid"), GidBytes(ide));
}

void WriteIde(const Ide& ide, const Value* values, size_t count) {
  for (size_t i = 0; i < count; ++i)
    PutString(ide.UserKey() + "\\" + values[i].key, values[i].name, values[i].data);
  PutString(ide.MachineKey(), "RootDir", ide.root_dir);
  // Both IDEs share this key, so the value name has to differ: delphi5.hlp and bcb5.hlp, each with
  // its own help folder as data.
  PutString(kWindowsHelpKey, ide.help_base + ".hlp", ide.HelpDir());
  MakeDirs(ide.root_dir + "\\Bin");
}

}  // namespace

// The order shows in the expected qvn.cnt: each IDE's line goes in right after the :Title line, so
// bcb5.ohl ends up above delphi5.ohl.
const std::vector<Ide>& InstalledIdes() {
  static const std::vector<Ide> ides = {kDelphi5, kBuilder5};
  return ides;
}

const std::vector<std::string>& MissingIdeKeys() {
  static const std::vector<std::string> keys = {
      "HKCU\\Software\\Borland\\Delphi\\4.0",     "HKLM\\Software\\Borland\\Delphi\\4.0",
      "HKCU\\Software\\Borland\\Delphi\\6.0",     "HKLM\\Software\\Borland\\Delphi\\6.0",
      "HKCU\\Software\\Borland\\C++Builder\\4.0", "HKLM\\Software\\Borland\\C++Builder\\4.0"};
  return keys;
}

void BuildIdes() {
  // The division counts rows, 10 here, and works only on the array itself, not on the pointer
  // WriteIde receives.
  WriteIde(kDelphi5, kDelphi5Values, sizeof kDelphi5Values / sizeof *kDelphi5Values);
  WriteIdeHelp(kDelphi5,
               {":Base delphi5.hlp", ":Title Delphi 5 Help", ":Include delphi5.toc",
                ":Include del5op.toc", ":Include del5vcl.toc", ":Include del5dbd.toc"},
               {":Index Delphi Help =delphi5.hlp", ":Index Object Pascal Reference =del5op.hlp",
                ":Index VCL Reference =del5vcl.hlp", ":Index Database Reference =del5dbd.hlp"},
               {":Link delphi5.hlp", ":Link del5op.hlp", ":Link del5vcl.hlp", ":Link del5dbd.hlp"});
  WriteIde(kBuilder5, kBuilder5Values, sizeof kBuilder5Values / sizeof *kBuilder5Values);
  WriteIdeHelp(kBuilder5,
               {":Base bcb5.hlp", ":Title C++Builder 5 Help", ":Include bcb5.toc",
                ":Include bcb5lang.toc", ":Include bcb5vcl.toc"},
               {":Index C++Builder Help =bcb5.hlp", ":Index C++ Language Guide =bcb5lang.hlp",
                ":Index VCL Reference =bcb5vcl.hlp"},
               {":Link bcb5.hlp", ":Link bcb5lang.hlp", ":Link bcb5vcl.hlp"});
}

Product Quorvane() { return {kProductDir, "Lib", "Help"}; }

std::vector<std::string> Product::Dirs() const {
  std::vector<std::string> dirs = {LibDir(), SourceDir()};
  if (HasHelp()) dirs.push_back(HelpDir());
  return dirs;
}

void WriteProduct(const std::string& dir, const std::string& package_file, const Product& product) {
  const std::string lib = dir + "\\" + product.lib, source = dir + "\\Source",
                    help = dir + "\\" + product.help;
  MakeDirs(lib);
  if (!CopyFileA(package_file.c_str(), (lib + "\\qvn.bpl").c_str(), FALSE))
    throw std::runtime_error("cannot copy the package " + package_file);
  MakeDirs(source);
  WriteFile(source + "\\QvnGrid.pas",
            JoinLines({"unit QvnGrid;", "", "interface", "", "implementation", "", "end."}));
  if (!product.HasHelp()) return;
  MakeDirs(help);
  WriteFile(help + "\\qvn.hlp", std::string("\x3f\x5f\x03\x00", 4) + "Quorvane help");
  WriteFile(help + "\\qvn.cnt",
            JoinLines({":Base qvn.hlp", ":Title Quorvane Help", "1 Quorvane Components",
                       "2 Overview=qvn_overview", "2 The grid=qvn_grid"}));
  WriteFile(help + "\\qvn.toc",
            JoinLines({":Title Quorvane Help", ":Base qvn.hlp", "1 Quorvane Components",
                       "2 Overview=qvn_overview", "2 The grid=qvn_grid"}));
}

void BuildFixture(const std::string& package_file) {
  BuildIdes();
  WriteProduct(kProductDir, package_file);
}

// The palette value is absent from the state before the install, so ExpectedUninstall, which
// starts from that state, requires the uninstall to remove it. The .gid files return here so that
// the uninstall has them to delete again.
void UseIdes() {
  for (const Ide& ide : InstalledIdes()) {
    PutString(ide.UserKey() + "\\Palette", kPalettePage, "TQvnGrid;TQvnChart;TQvnQuery");
    WriteFile(ide.HelpFile(".gid"), GidBytes(ide));
  }
}

}  // namespace demo
