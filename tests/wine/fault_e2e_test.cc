// Faults met by the real qvnSetup.exe under Wine: registry values of another
// type, keys the user may not write, help files held open or read-only, a
// disk that fills during a rewrite, and broken package files. In each case
// the run ends quietly with exit code 0, the error reaches the debugger
// output, and the registry and files hold exactly what the steps before the
// fault wrote: nothing is damaged and nothing after the fault happens.
//
// The full disk needs preparation on the Unix side (a tmpfs mapped as a
// drive); fault_e2e_unix.sh makes it and runs the FaultUnixE2ETest cases,
// which skip when run without it. A help file made immutable with chattr +i
// is a case of the help end-to-end tests.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "platform/win32/handle.h"

namespace qvn {
namespace e2e {
namespace {

const std::string kD5 = std::string(kBorlandKey) + "\\Delphi\\5.0";
const std::string kKnown = kD5 + "\\Known Packages";
const std::string kLibrary = kD5 + "\\Library";
const std::string kPalette = kD5 + "\\Palette";
const std::string kLocales = std::string(kBorlandKey) + "\\Locales";

const char kDescription[] = "Quorvane Components";  // of packages\described.bpl

std::string OldLib() { return Scratch("Old\\Lib"); }
std::string Lib() { return Scratch("Quorvane\\Lib"); }
std::string Source() { return Scratch("Quorvane\\Source"); }
std::string ProductHelp() { return Scratch("Quorvane\\Help"); }
std::string ProductContents() { return ProductHelp() + "\\qvn.cnt"; }
std::string Package() { return Lib() + "\\qvn.bpl"; }
std::string TestPackage(const std::string& name) { return TestExeDir() + "\\packages\\" + name; }

std::string InstallArgs() { return "D5 " + Lib() + " " + ProductHelp(); }
const char kUninstallArgs[] = "D5";

// The help files of Delphi 5 before and after the tool's lines, and the
// product's contents file before and after its install line.
const char kOhc[] = ":Base delphi5.hlp\r\n:Title Delphi 5 Help\r\n:Include delphi5.toc\r\n";
const char kOhcWith[] =
    ":Base delphi5.hlp\r\n:Title Delphi 5 Help\r\n:Include delphi5.toc\r\n:Include qvn.toc\r\n";
const char kOhi[] = ":Index Delphi =delphi5.hlp\r\n:Index VCL Reference =vcl5.hlp\r\n";
const char kOhiWith[] =
    ":Index Delphi =delphi5.hlp\r\n:Index VCL Reference =vcl5.hlp\r\n"
    ":Index Quorvane Help =qvn.hlp\r\n";
const char kOhl[] = ":Link delphi5.hlp\r\n:Link vcl5.hlp\r\n";
const char kOhlWith[] = ":Link delphi5.hlp\r\n:Link vcl5.hlp\r\n:Link qvn.hlp\r\n";
const char kGid[] = "compiled help state";
const char kCnt[] = ":Base qvn.hlp\r\n:Title Quorvane Help\r\n1 Quorvane\r\n";
const char kCntWith[] =
    ":Base qvn.hlp\r\n:Title Quorvane Help\r\n:INCLUDE delphi5.ohl\r\n1 Quorvane\r\n";

using Values = std::map<std::string, RegValue>;  // by name as stored

Values ValueMap(HKEY root, const std::string& key) {
  Values map;
  for (const auto& v : e2e::Values(root, key)) map[v.first] = v.second;
  return map;
}

// Everything the Delphi 5 scenario lets the tool touch, in a form that
// prints readably when a comparison fails.
struct D5State {
  Values known, library, palette, machine, help;  // help: the Windows Help key
  std::map<std::string, std::string> files;       // path -> bytes; missing files absent
  bool operator==(const D5State& o) const {
    return known == o.known && library == o.library && palette == o.palette &&
           machine == o.machine && help == o.help && files == o.files;
  }
};

void PrintTo(const Values& values, std::ostream* os) {
  for (const auto& v : values) {
    *os << "\n    " << v.first << " = ";
    PrintTo(v.second, os);
  }
}

void PrintTo(const D5State& s, std::ostream* os) {
  *os << "\n  Known Packages:";
  PrintTo(s.known, os);
  *os << "\n  Library:";
  PrintTo(s.library, os);
  *os << "\n  Palette:";
  PrintTo(s.palette, os);
  *os << "\n  HKLM Delphi 5.0:";
  PrintTo(s.machine, os);
  *os << "\n  Windows Help:";
  PrintTo(s.help, os);
  for (const auto& f : s.files) *os << "\n  " << f.first << ": \"" << f.second << "\"";
}

// The Delphi 5 scenario: an IDE with its help, a foreign package, an earlier
// registration of the product from another directory (with its path entries
// and Windows Help values), palette pages, and the product's files ready to
// install. On uninstall the IDE's help files hold the product's lines.
class Scenario {
 public:
  Scenario(bool uninstalling, std::string ide_help_dir)
      : uninstalling_(uninstalling), help_dir_(std::move(ide_help_dir)) {}

  const std::string& help_dir() const { return help_dir_; }
  std::string HelpBase() const { return help_dir_ + "\\delphi5"; }
  std::vector<std::string> FilePaths() const {
    return {HelpBase() + ".ohc", HelpBase() + ".ohi", HelpBase() + ".ohl", HelpBase() + ".gid",
            ProductContents()};
  }

  // The state before the run.
  D5State Initial() const {
    D5State s;
    s.machine["RootDir"] = Sz(Scratch("D5"));
    s.known[Scratch("D5\\Bin\\dclstd50.bpl")] = Sz("Borland Standard Components");
    s.known[OldLib() + "\\qvn.bpl"] = Sz("Quorvane (old)");
    s.library["Search Path"] = Sz("$(DELPHI)\\Lib;$(DELPHI)\\Bin;" + OldLib());
    s.library["Browsing Path"] = Sz("$(DELPHI)\\Source\\Vcl;" + Scratch("Old\\Source"));
    s.palette["Standard"] = Sz("TMainMenu;TPopupMenu;TLabel");
    s.palette["Quorvane"] = Sz("TQvnGrid;TQvnChart");
    s.help["delphi5.hlp"] = Sz(help_dir_);
    for (const char* name : {"qvn.hlp", "qvn.cnt", "qvn.toc"})
      s.help[name] = Sz(Scratch("Old\\Help"));
    s.files[HelpBase() + ".ohc"] = uninstalling_ ? kOhcWith : kOhc;
    s.files[HelpBase() + ".ohi"] = uninstalling_ ? kOhiWith : kOhi;
    s.files[HelpBase() + ".ohl"] = uninstalling_ ? kOhlWith : kOhl;
    s.files[HelpBase() + ".gid"] = kGid;
    s.files[ProductContents()] = kCnt;
    return s;
  }

  // The steps of the run in order; Expected(n) is the state after the
  // first n of them, which is what a fault in step n + 1 must leave.
  // An earlier registration's path entries go before its value, which is
  // the record of them; the ".gid" goes before the first rename that makes
  // it stale.
  enum InstallStep {
    kOldSearchRemoved = 1,
    kOldBrowsingRemoved,
    kOldKnownDeleted,
    kKnownWritten,
    kSearchAdded,
    kBrowsingAdded,
    kHelpValuesWritten,
    kGidDeleted,
    kOhcEdited,
    kOhiEdited,
    kOhlEdited,
    kInstallDone  // the product's contents file
  };
  enum UninstallStep {
    kPaletteCleared = kOldKnownDeleted + 1,
    kHelpValuesDeleted,
    kGidCleared,
    kOhcCleared,
    kOhiCleared,
    kOhlCleared,
    kUninstallDone = kOhlCleared
  };

  // Of the two step counts, the one of this scenario's run.
  int Steps(InstallStep install, UninstallStep uninstall) const {
    if (uninstalling_) return uninstall;
    return install;
  }

  D5State Expected(int steps, const D5State& initial) const {
    D5State s = initial;
    for (int step = 1; step <= steps; ++step) Apply(step, &s);
    return s;
  }

  void Write(const D5State& s) const {
    for (const auto& v : s.machine)
      PutValue(HKEY_LOCAL_MACHINE, kD5, v.first, v.second.type, v.second.data);
    for (const auto& v : s.known)
      PutValue(HKEY_CURRENT_USER, kKnown, v.first, v.second.type, v.second.data);
    for (const auto& v : s.library)
      PutValue(HKEY_CURRENT_USER, kLibrary, v.first, v.second.type, v.second.data);
    for (const auto& v : s.palette)
      PutValue(HKEY_CURRENT_USER, kPalette, v.first, v.second.type, v.second.data);
    for (const auto& v : s.help)
      PutValue(HKEY_LOCAL_MACHINE, kWinHelpKey, v.first, v.second.type, v.second.data);
    // A file that already holds its bytes is left alone: it may be immutable.
    for (const auto& f : s.files)
      if (!FileExists(f.first) || ReadFile(f.first) != f.second) WriteFile(f.first, f.second);
    MakeDirs(Source());
    MakeDirs(Lib());
    if (!CopyFileA(TestPackage("described.bpl").c_str(), Package().c_str(), FALSE))
      throw std::runtime_error("cannot copy the test package");
  }

  D5State Read() const {
    D5State s;
    s.machine = ValueMap(HKEY_LOCAL_MACHINE, kD5);
    s.known = ValueMap(HKEY_CURRENT_USER, kKnown);
    s.library = ValueMap(HKEY_CURRENT_USER, kLibrary);
    s.palette = ValueMap(HKEY_CURRENT_USER, kPalette);
    for (const auto& v : ValueMap(HKEY_LOCAL_MACHINE, kWinHelpKey)) {
      const std::string& n = v.first;
      if (n == "delphi5.hlp" || n.rfind("qvn.", 0) == 0) s.help[n] = v.second;
    }
    for (const std::string& path : FilePaths())
      if (FileExists(path)) s.files[path] = ReadFile(path);
    return s;
  }

 private:
  void Apply(int step, D5State* s) const {
    switch (step) {
      case kOldSearchRemoved:
        s->library["Search Path"] = Sz("$(DELPHI)\\Lib;$(DELPHI)\\Bin");
        return;
      case kOldBrowsingRemoved:
        s->library["Browsing Path"] = Sz("$(DELPHI)\\Source\\Vcl");
        return;
      case kOldKnownDeleted:
        s->known.erase(OldLib() + "\\qvn.bpl");
        return;
    }
    if (uninstalling_) {
      switch (step) {
        case kPaletteCleared:
          s->palette.erase("Quorvane");
          return;
        case kHelpValuesDeleted:
          for (const char* name : {"qvn.hlp", "qvn.cnt", "qvn.toc"}) s->help.erase(name);
          return;
        case kGidCleared:
          s->files.erase(HelpBase() + ".gid");
          return;
        case kOhcCleared:
          s->files[HelpBase() + ".ohc"] = kOhc;
          return;
        case kOhiCleared:
          s->files[HelpBase() + ".ohi"] = kOhi;
          return;
        case kOhlCleared:
          s->files[HelpBase() + ".ohl"] = kOhl;
          return;
      }
      return;
    }
    switch (step) {
      case kKnownWritten:
        s->known[Package()] = Sz(kDescription);
        return;
      case kSearchAdded:
        s->library["Search Path"] = Sz("$(DELPHI)\\Lib;$(DELPHI)\\Bin;" + Lib());
        return;
      case kBrowsingAdded:
        s->library["Browsing Path"] = Sz("$(DELPHI)\\Source\\Vcl;" + Source());
        return;
      case kHelpValuesWritten:
        for (const char* name : {"qvn.hlp", "qvn.cnt", "qvn.toc"})
          s->help[name] = Sz(ProductHelp());
        return;
      case kOhcEdited:
        s->files[HelpBase() + ".ohc"] = kOhcWith;
        return;
      case kOhiEdited:
        s->files[HelpBase() + ".ohi"] = kOhiWith;
        return;
      case kOhlEdited:
        s->files[HelpBase() + ".ohl"] = kOhlWith;
        return;
      case kGidDeleted:
        s->files.erase(HelpBase() + ".gid");
        return;
      case kInstallDone:
        s->files[ProductContents()] = kCntWith;
        return;
    }
  }

  bool uninstalling_;
  std::string help_dir_;
};

// Runs the tool and checks what every fault must give: exit code 0, no
// window, and the error's text (when there is one) in the debugger output.
void RunAndCheck(const std::string& args, const std::string& error) {
  const ToolRun run = RunTool(args);
  EXPECT_EQ(0u, run.exit_code) << args;
  EXPECT_FALSE(run.opened_window) << args;
  if (error.empty())
    EXPECT_EQ("", run.debug_output) << args;
  else
    EXPECT_NE(std::string::npos, run.debug_output.find(error))
        << args << "\ndebugger output: " << run.debug_output << "\nexpected: " << error;
}

// Files in the scenario's folders that it did not put there, such as a
// temporary file that a failed rewrite left behind.
std::vector<std::string> StrayFiles(const Scenario& scenario) {
  std::vector<std::string> stray;
  const std::vector<std::string> known = scenario.FilePaths();
  for (const std::string& dir : {scenario.help_dir(), ProductHelp(), Lib()}) {
    for (const auto& entry : SnapshotFiles(dir)) {
      const std::string path = dir + "\\" + entry.first;
      if (entry.second.directory || path == Package()) continue;
      if (std::find(known.begin(), known.end(), path) == known.end()) stray.push_back(path);
    }
  }
  return stray;
}

class FaultE2ETest : public E2ETest {};

// --- Registry values of another type -----------------------------------------

struct Place {
  const char* what;
  HKEY root;
  std::string key;
  std::string name;
  int install_steps;    // the steps done before the read of this value fails
  int uninstall_steps;  // -1: uninstall does not read it
};

std::vector<Place> Places() {
  return {
      // The earlier registration's value stays with what is left of its
      // entries, so that the next run takes them out.
      {"Search Path", HKEY_CURRENT_USER, kLibrary, "Search Path", 0, 0},
      {"Browsing Path", HKEY_CURRENT_USER, kLibrary, "Browsing Path", Scenario::kOldSearchRemoved,
       Scenario::kOldSearchRemoved},
      {"RootDir", HKEY_LOCAL_MACHINE, kD5, "RootDir", Scenario::kOldKnownDeleted, -1},
      {"the IDE's help value", HKEY_LOCAL_MACHINE, kWinHelpKey, "delphi5.hlp",
       Scenario::kHelpValuesWritten, Scenario::kHelpValuesDeleted},
  };
}

struct OddType {
  DWORD type;
  std::string bytes;
};

const OddType kOddTypes[] = {
    {REG_DWORD, std::string("\x05\x00\x00\x00", 4)},
    {REG_BINARY, std::string("C:\\D5\0\xff", 7)},
    {REG_MULTI_SZ, std::string("C:\\D5\0C:\\D5X\0\0", 14)},
};

TEST_F(FaultE2ETest, ValueOfAnotherTypeEndsTheRunAfterTheStepsBeforeIt) {
  for (const Place& place : Places()) {
    for (const OddType& odd : kOddTypes) {
      for (bool uninstalling : {false, true}) {
        const int steps = uninstalling ? place.uninstall_steps : place.install_steps;
        if (steps < 0) continue;
        SCOPED_TRACE(std::string(place.what) + ", type " + std::to_string(odd.type) +
                     (uninstalling ? ", uninstall" : ", install"));
        ResetState();
        Scenario scenario(uninstalling, Scratch("D5\\Help"));
        scenario.Write(scenario.Initial());
        PutValue(place.root, place.key, place.name, odd.type, odd.bytes);
        const D5State before = scenario.Read();

        RunAndCheck(uninstalling ? kUninstallArgs : InstallArgs(),
                    "Invalid data type for '" + place.name + "'");
        EXPECT_EQ(scenario.Expected(steps, before), scenario.Read());
      }
    }
  }
}

// Data of size 0 reads as an empty text whatever its type, so it is no fault.
TEST_F(FaultE2ETest, EmptyValueOfAnotherTypeReadsAsEmpty) {
  Scenario scenario(false, Scratch("D5\\Help"));
  scenario.Write(scenario.Initial());
  PutValue(HKEY_CURRENT_USER, kLibrary, "Search Path", REG_DWORD, "");
  PutValue(HKEY_LOCAL_MACHINE, kD5, "RootDir", REG_BINARY, "");
  const D5State before = scenario.Read();

  RunAndCheck(InstallArgs(), "");
  D5State want = scenario.Expected(Scenario::kInstallDone, before);
  want.library["Search Path"] = Sz(";" + Lib());
  EXPECT_EQ(want, scenario.Read());
}

// The locale override only chooses a language module: one of another type
// counts as none, and the package's own description is registered.
TEST_F(FaultE2ETest, LocaleOverrideOfAnotherTypeCountsAsNone) {
  for (const OddType& odd : kOddTypes) {
    SCOPED_TRACE("type " + std::to_string(odd.type));
    ResetState();
    Scenario scenario(false, Scratch("D5\\Help"));
    scenario.Write(scenario.Initial());
    // A language module that the override, read as text, would pick.
    CopyFileA(TestPackage("language_fr.dll").c_str(), (Lib() + "\\qvn.FRA").c_str(), FALSE);
    PutValue(HKEY_CURRENT_USER, kLocales, ToolPath(), odd.type, odd.bytes);
    PutValue(HKEY_CURRENT_USER, kLocales, "", odd.type, odd.bytes);
    const D5State before = scenario.Read();
    const RegistrySnapshot locales = SnapshotKey(HKEY_CURRENT_USER, kLocales);

    RunAndCheck(InstallArgs(), "");
    EXPECT_EQ(scenario.Expected(Scenario::kInstallDone, before), scenario.Read());
    EXPECT_EQ(locales, SnapshotKey(HKEY_CURRENT_USER, kLocales));
  }
}

// --- Keys the user may not write ---------------------------------------------
//
// Wine honours a key's access list: a key that grants only read access does
// not open with full access, so the tool skips that key's step as the
// registry object's open prescribes, and a write that fails after a
// successful open cannot be made here (the native registry double covers
// that). The access list is put back on every path so the key can go.

class ReadOnlyKey {
 public:
  ReadOnlyKey(HKEY root, std::string key) : root_(root), key_(std::move(key)) {
    Set("D:P(A;OICI;KR;;;WD)");
  }
  ~ReadOnlyKey() { Set("D:P(A;OICI;KA;;;WD)"); }
  ReadOnlyKey(const ReadOnlyKey&) = delete;
  ReadOnlyKey& operator=(const ReadOnlyKey&) = delete;

 private:
  void Set(const char* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr))
      throw std::runtime_error("bad security descriptor");
    LONG rc;
    {
      toolkit::ScopedKey key;
      rc = RegOpenKeyExA(root_, key_.c_str(), 0, WRITE_DAC, key.out());
      if (rc == ERROR_SUCCESS) rc = RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, sd);
    }
    LocalFree(sd);
    if (rc != ERROR_SUCCESS) throw std::runtime_error("cannot set the access list of " + key_);
  }

  HKEY root_;
  std::string key_;
};

TEST_F(FaultE2ETest, KeyWithoutWriteAccessSkipsItsStepOnly) {
  struct Case {
    const char* what;
    HKEY root;
    std::string key;
    bool uninstalling;
    std::function<void(D5State*, const D5State&)> skip;  // undoes what the skipped step did
  } cases[] = {
      {"Known Packages, install", HKEY_CURRENT_USER, kKnown, false,
       [](D5State* s, const D5State& before) {
         s->known = before.known;
         s->library = before.library;
       }},
      {"Known Packages, uninstall", HKEY_CURRENT_USER, kKnown, true,
       [](D5State* s, const D5State& before) {
         s->known = before.known;
         s->library = before.library;
       }},
      {"Library, install", HKEY_CURRENT_USER, kLibrary, false,
       [](D5State* s, const D5State& before) { s->library = before.library; }},
      {"Palette, uninstall", HKEY_CURRENT_USER, kPalette, true,
       [](D5State* s, const D5State& before) { s->palette = before.palette; }},
      {"Windows Help, install", HKEY_LOCAL_MACHINE, kWinHelpKey, false,
       [](D5State* s, const D5State& before) {
         s->help = before.help;
         s->files = before.files;
       }},
      {"Windows Help, uninstall", HKEY_LOCAL_MACHINE, kWinHelpKey, true,
       [](D5State* s, const D5State& before) {
         s->help = before.help;
         s->files = before.files;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetState();
    Scenario scenario(c.uninstalling, Scratch("D5\\Help"));
    scenario.Write(scenario.Initial());
    const D5State before = scenario.Read();
    {
      ReadOnlyKey read_only(c.root, c.key);
      RunAndCheck(c.uninstalling ? kUninstallArgs : InstallArgs(), "");
    }
    D5State want =
        scenario.Expected(scenario.Steps(Scenario::kInstallDone, Scenario::kUninstallDone), before);
    c.skip(&want, before);
    EXPECT_EQ(want, scenario.Read());
  }
}

// --- Help files that cannot be read or written -------------------------------

// A file that this process, another one than the tool, holds open.
class HeldOpen {
 public:
  HeldOpen(const std::string& path, DWORD access, DWORD share)
      : handle_(CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (!handle_.valid()) throw std::runtime_error("cannot open " + path);
  }

 private:
  ScopedHandle handle_;
};

// On install (the help end-to-end tests hold one open on uninstall): the
// Windows Help values and the contents file before it stay written, nothing
// after it happens. The message tells which of the two it was, and why.
TEST_F(FaultE2ETest, HelpFileHeldOpenEndsTheRunWithTheFilesBeforeItEdited) {
  struct Case {
    const char* what;
    DWORD access, share;
    std::string error;
  } cases[] = {
      // A writer that lets others read: the tool cannot even read the file.
      {"held for writing", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, "Cannot open file "},
      // A reader that lets others read only: the tool reads it but may not
      // replace it.
      {"held for reading", GENERIC_READ, FILE_SHARE_READ, "Cannot create file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetState();
    Scenario scenario(false, Scratch("D5\\Help"));
    scenario.Write(scenario.Initial());
    const D5State before = scenario.Read();
    const std::string held = scenario.HelpBase() + ".ohi";
    {
      HeldOpen hold(held, c.access, c.share);
      RunAndCheck(InstallArgs(), c.error + held + Cause(ERROR_SHARING_VIOLATION));
    }
    // The ".gid" file went before the contents file's rename.
    EXPECT_EQ(scenario.Expected(Scenario::kOhcEdited, before), scenario.Read());
    EXPECT_EQ(std::vector<std::string>{}, StrayFiles(scenario));
  }
}

// A file with the read-only attribute is not rewritten, although Wine would
// let root replace it: the tool refuses it as Windows would.
TEST_F(FaultE2ETest, ReadOnlyHelpFileIsNotReplaced) {
  for (bool uninstalling : {false, true}) {
    SCOPED_TRACE(uninstalling ? "uninstall" : "install");
    ResetState();
    Scenario scenario(uninstalling, Scratch("D5\\Help"));
    scenario.Write(scenario.Initial());
    const std::string ohl = scenario.HelpBase() + ".ohl";
    ASSERT_TRUE(SetFileAttributesA(ohl.c_str(), FILE_ATTRIBUTE_READONLY));
    const D5State before = scenario.Read();

    RunAndCheck(uninstalling ? kUninstallArgs : InstallArgs(),
                "Cannot create file " + ohl + Cause(ERROR_ACCESS_DENIED));
    EXPECT_EQ(
        scenario.Expected(scenario.Steps(Scenario::kOhiEdited, Scenario::kOhiCleared), before),
        scenario.Read());
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesA(ohl.c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA(ohl.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// --- Broken package files ------------------------------------------------------

// A package that is no module, though it may start like one, is refused before anything new is
// written: the earlier registration is gone with its path entries, and
// neither a package value nor help is written.
TEST_F(FaultE2ETest, PackageThatIsNoModuleIsRefused) {
  const std::string good = ReadFile(TestPackage("described.bpl"));
  // (A missing file and a text file are cases of the package end-to-end tests.)
  const std::string cases[] = {"", "MZ", good.substr(0, 64), "MZ" + std::string(4094, '\xff')};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
    ResetState();
    Scenario scenario(false, Scratch("D5\\Help"));
    scenario.Write(scenario.Initial());
    WriteFile(Package(), bytes);
    const D5State before = scenario.Read();

    RunAndCheck(InstallArgs(), "Can't load package " + Package() + ".\r\n");
    EXPECT_EQ(scenario.Expected(Scenario::kOldKnownDeleted, before), scenario.Read());
    EXPECT_EQ(bytes, ReadFile(Package()));
  }
}

// ASCII text as the UTF-16 bytes a resource holds it in.
std::string Utf16(const std::string& text) {
  std::string bytes;
  for (char c : text) bytes += std::string{c, '\0'};
  return bytes;
}

const size_t kPage = 4096;
// Where the view of a file of that size as a data file ends: with the page
// that holds its last byte, the rest of which reads as zeros.
size_t ViewEnd(size_t size) { return (size + kPage - 1) / kPage * kPage; }

// Where things lie in a PE file held in memory.
struct PeFile {
  const std::string& bytes;
  size_t U16(size_t at) const {
    return size_t(uint8_t(bytes.at(at))) | size_t(uint8_t(bytes.at(at + 1))) << 8;
  }
  size_t U32(size_t at) const { return U16(at) | U16(at + 2) << 16; }
  // The header of the resource section.
  size_t ResourceHeader() const {
    const size_t nt = U32(0x3c), sections = U16(nt + 6), optional = U16(nt + 20);
    for (size_t i = 0; i < sections; ++i) {
      const size_t header = nt + 24 + optional + 40 * i;
      if (bytes.compare(header, 6, ".rsrc\0", 6) == 0) return header;
    }
    throw std::runtime_error("no resource section");
  }
  // The file offsets where the resource section starts and ends.
  std::pair<size_t, size_t> ResourceSection() const {
    const size_t header = ResourceHeader();
    return {U32(header + 20), U32(header + 20) + U32(header + 16)};
  }
  // The file offset and size of the data of the first resource: the first
  // entry at each level (type, name, language) of the resource directory.
  std::pair<size_t, size_t> FirstResourceData() const {
    const size_t header = ResourceHeader();
    const size_t rva = U32(header + 12), raw = U32(header + 20);
    size_t entry = raw;
    for (int level = 0; level < 3; ++level) {
      const size_t next = U32(entry + 16 + 4);  // the directory's first entry
      if (level < 2 && !(next & 0x80000000u)) throw std::runtime_error("no resource subdirectory");
      entry = raw + (next & 0x7fffffffu);
    }
    return {U32(entry) - rva + raw, U32(entry + 4)};
  }
};

// A package cut short after its headers still loads as a data file, on
// Windows as under Wine; its resources are read as far as the file holds
// them, and what the file's last page holds beyond its end reads as zeros.
// Whatever is missing, the run neither crashes nor writes anything but a
// whole, consistent registration.
TEST_F(FaultE2ETest, PackageCutShortIsReadAsFarAsItGoes) {
  const std::string good = ReadFile(TestPackage("described.bpl"));
  const std::pair<size_t, size_t> rsrc = PeFile{good}.ResourceSection();
  const std::pair<size_t, size_t> data = PeFile{good}.FirstResourceData();
  ASSERT_LT(rsrc.second, good.size());
  ASSERT_EQ(Utf16(kDescription), good.substr(data.first, 2 * strlen(kDescription)));
  ASSERT_GE(ViewEnd(data.first + 10), data.first + data.second);
  const struct {
    size_t size;
    const char* description;
  } cases[] = {
      {1024, ""},  // the headers: every section is cut off
      {rsrc.first, ""},
      {data.first + 10, "Quorv"},  // inside the description, in the same page as its end
      {rsrc.second, kDescription},
      {good.size() - 1, kDescription},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " of " + std::to_string(good.size()) + " bytes");
    ResetState();
    Scenario scenario(false, Scratch("D5\\Help"));
    scenario.Write(scenario.Initial());
    WriteFile(Package(), good.substr(0, c.size));
    const D5State before = scenario.Read();

    RunAndCheck(InstallArgs(), "");
    D5State want = scenario.Expected(Scenario::kInstallDone, before);
    want.known[Package()] = Sz(c.description);
    EXPECT_EQ(want, scenario.Read());
  }
}

// A package cut short inside its description where the data runs on past
// the file's last page: the system still hands the resource out whole, but
// the pages beyond the file are not there. The tool refuses the file as one
// that does not load, exactly as it refuses a missing package: the earlier
// registration is gone with its path entries, nothing new is written, and
// the run ends quietly.
TEST_F(FaultE2ETest, PackageCutShortInsideItsDescriptionIsRefused) {
  const std::string good = ReadFile(TestPackage("large.bpl"));
  const std::pair<size_t, size_t> data = PeFile{good}.FirstResourceData();
  ASSERT_EQ(8192u, data.second);
  ASSERT_EQ(Utf16(kDescription), good.substr(data.first, 2 * strlen(kDescription)));
  const struct {
    size_t size;
    bool refused;
  } cases[] = {
      {good.size(), false},               // whole: a description over several pages is read
      {data.first + data.second, false},  // the file ends where the description does
      {data.first + 16, true},
      {data.first + data.second - kPage - 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " of " + std::to_string(good.size()) + " bytes");
    if (c.refused) {
      ASSERT_LT(ViewEnd(c.size), data.first + data.second) << "no page left out";
    }
    ResetState();
    Scenario scenario(false, Scratch("D5\\Help"));
    scenario.Write(scenario.Initial());
    const std::string bytes = good.substr(0, c.size);
    WriteFile(Package(), bytes);
    const D5State before = scenario.Read();

    if (c.refused) {
      RunAndCheck(InstallArgs(),
                  "Can't load package " + Package() + "." + Cause(ERROR_BAD_EXE_FORMAT));
      EXPECT_EQ(scenario.Expected(Scenario::kOldKnownDeleted, before), scenario.Read());
    } else {
      RunAndCheck(InstallArgs(), "");
      EXPECT_EQ(scenario.Expected(Scenario::kInstallDone, before), scenario.Read());
    }
    EXPECT_TRUE(bytes == ReadFile(Package())) << "the package file is left as it was";
  }
}

// A language module beside the package that does not load is passed over:
// the package's own description is registered.
TEST_F(FaultE2ETest, BrokenLanguageModuleFallsBackToThePackage) {
  const std::string good = ReadFile(TestPackage("language_fr.dll"));
  // (One that is a text file is a case of the package end-to-end tests.)
  for (const std::string& bytes : {std::string("MZ"), good.substr(0, 64)}) {
    SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
    ResetState();
    Scenario scenario(false, Scratch("D5\\Help"));
    scenario.Write(scenario.Initial());
    WriteFile(Lib() + "\\qvn.FRA", bytes);
    PutString(HKEY_CURRENT_USER, kLocales, "", "FRA");
    const D5State before = scenario.Read();

    RunAndCheck(InstallArgs(), "");
    EXPECT_EQ(scenario.Expected(Scenario::kInstallDone, before), scenario.Read());
  }
}

// --- Faults that need the Unix side --------------------------------------------

const char* Env(const char* name) {
  const char* value = getenv(name);
  return value && *value ? value : nullptr;
}

class FaultUnixE2ETest : public E2ETest {};

// Fills the drive of path with one file until the disk takes no more, then
// gives back all but leave bytes of it.
void FillDrive(const std::string& path, uint64_t leave) {
  const std::string root = path.substr(0, 3);
  ULARGE_INTEGER free_bytes;
  BOOL ok;
  {
    const ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) throw std::runtime_error("cannot create " + path);
    const std::string chunk(4096, 'x');
    uint64_t size = 0;
    for (;;) {
      DWORD written = 0;
      const BOOL wrote = ::WriteFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()),
                                     &written, nullptr);
      size += written;
      if (!wrote || written < chunk.size()) break;
    }
    GetDiskFreeSpaceExA(root.c_str(), &free_bytes, nullptr, nullptr);
    LARGE_INTEGER end;
    end.QuadPart =
        static_cast<LONGLONG>(size - std::min<uint64_t>(size, leave - free_bytes.QuadPart));
    ok = SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.get());
  }
  GetDiskFreeSpaceExA(root.c_str(), &free_bytes, nullptr, nullptr);
  if (!ok || free_bytes.QuadPart > leave + 8192)
    throw std::runtime_error("cannot fill " + root + ": " + std::to_string(free_bytes.QuadPart) +
                             " bytes free");
}

// X: is a small tmpfs of its own (QVN_FAULT_DRIVE). The IDE's help lies there,
// and the disk is filled so that less room is left than the rewrite of the
// contents file needs: the rewrite fails part-way, and the file, the drive and
// everything after the contents file stay as they were.
TEST_F(FaultUnixE2ETest, DiskFullDuringAHelpFileRewrite) {
  const char* drive = Env("QVN_FAULT_DRIVE");
  if (!drive)
    GTEST_SKIP() << "no small drive of its own (QVN_FAULT_DRIVE): fault_e2e_unix.sh maps one where "
                    "mounting a tmpfs is permitted";
  const std::string root = std::string(drive) + "\\";
  for (bool uninstalling : {false, true}) {
    SCOPED_TRACE(uninstalling ? "uninstall" : "install");
    ResetState();
    DeleteTree(root + "Help");
    DeleteFile(root + "filler");
    Scenario scenario(uninstalling, root + "Help");
    D5State initial = scenario.Initial();
    // A contents file of 256 KiB, whose rewrite cannot fit into 64 KiB.
    std::string& ohc = initial.files[scenario.HelpBase() + ".ohc"];
    for (int i = 0; ohc.size() < 256 * 1024; ++i)
      ohc += ":Include part" + std::to_string(i) + ".toc\r\n";
    scenario.Write(initial);
    FillDrive(root + "filler", 64 * 1024);
    const D5State before = scenario.Read();
    const FileSnapshot drive_before = SnapshotFiles(root);

    RunAndCheck(uninstalling ? kUninstallArgs : InstallArgs(),
                "Stream write error" + Cause(ERROR_DISK_FULL));
    EXPECT_EQ(
        scenario.Expected(
            scenario.Steps(Scenario::kHelpValuesWritten, Scenario::kHelpValuesDeleted), before),
        scenario.Read());
    EXPECT_EQ(drive_before, SnapshotFiles(root)) << "no temporary file is left";
    DeleteFile(root + "filler");
    DeleteTree(root + "Help");
  }
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
