// The package step of the real qvnSetup.exe under Wine: real package files
// (tests/wine/packages), the real registry, the whole command line. Each test
// compares the whole state the tool may touch with what a user expects, so a
// stray write anywhere shows. Every package file here would end the tool with
// exit code 77 if any of its code ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace qvn {
namespace e2e {
namespace {

using ValueList = std::vector<std::pair<std::string, RegValue>>;

struct Ide {
  const char* code;
  const char* key;    // below Software\Borland
  const char* macro;  // how the IDE names its root directory in its settings
};
const Ide kIdes[] = {{"D4", "Delphi\\4.0", "$(DELPHI)"},
                     {"D5", "Delphi\\5.0", "$(DELPHI)"},
                     {"D6", "Delphi\\6.0", "$(DELPHI)"},
                     {"C4", "C++Builder\\4.0", "$(BCB)"},
                     {"C5", "C++Builder\\5.0", "$(BCB)"}};
const Ide& kD5 = kIdes[1];
const Ide& kC5 = kIdes[4];

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Sets a value in a key's list as the registry keeps it: one per name,
// enumerated by name folded to lower case.
void Set(ValueList* values, const std::string& name, const RegValue& value) {
  auto same = std::find_if(values->begin(), values->end(),
                           [&](const auto& v) { return Lower(v.first) == Lower(name); });
  if (same != values->end()) {
    same->second = value;
    return;
  }
  auto at = std::find_if(values->begin(), values->end(),
                         [&](const auto& v) { return Lower(v.first) > Lower(name); });
  values->insert(at, {name, value});
}

void Remove(ValueList* values, const std::string& name) {
  values->erase(std::remove_if(values->begin(), values->end(),
                               [&](const auto& v) { return Lower(v.first) == Lower(name); }),
                values->end());
}

// The thread's language as Windows abbreviates it: the tool runs in the same
// surroundings, so it looks for the same language modules.
std::string ThreadLanguage() {
  char name[16] = {};
  GetLocaleInfoA(GetThreadLocale(), LOCALE_SABBREVLANGNAME, name, sizeof name);
  return name;
}

std::string Ansi(const wchar_t* text) {
  char buffer[256] = {};
  WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
  return buffer;
}

std::string LongPath(const std::string& path) {
  char buffer[MAX_PATH * 4];
  DWORD size = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
  return size > 0 && size < sizeof buffer ? std::string(buffer, size) : path;
}

class PackageE2ETest : public E2ETest {
 protected:
  static std::string Rel(const Ide& ide, const char* sub) { return std::string(ide.key) + sub; }
  static std::string User(const Ide& ide, const char* sub) {
    return std::string(kBorlandKey) + "\\" + Rel(ide, sub);
  }

  // An installed IDE as its user has it: its own packages and library
  // paths, a palette with the product's pages from an earlier install, and
  // settings the tool has no business with.
  void InstallIde(const Ide& ide, const std::string& root) {
    const std::string m = ide.macro;
    PutString(HKEY_LOCAL_MACHINE, std::string(kBorlandKey) + "\\" + ide.key, "RootDir", root);
    PutString(HKEY_CURRENT_USER, User(ide, "\\Known Packages"), m + "\\Bin\\dclstd.bpl",
              "Borland Standard Components");
    PutString(HKEY_CURRENT_USER, User(ide, "\\Known Packages"), m + "\\Bin\\dcldb.bpl",
              "Borland Database Components");
    PutString(HKEY_CURRENT_USER, User(ide, "\\Library"), "Search Path",
              m + "\\Lib;" + m + "\\Bin;" + m + "\\Imports");
    PutString(HKEY_CURRENT_USER, User(ide, "\\Library"), "Browsing Path",
              m + "\\Source\\Vcl;" + m + "\\Source\\Rtl\\Sys");
    PutString(HKEY_CURRENT_USER, User(ide, "\\Library"), "Package DPL Output",
              m + "\\Projects\\Bpl");
    PutString(HKEY_CURRENT_USER, User(ide, "\\Palette"), "Standard", "TMainMenu;TPopupMenu");
    PutString(HKEY_CURRENT_USER, User(ide, "\\Palette"), "Quorvane", "TQvnGrid;TQvnChart");
    PutString(HKEY_CURRENT_USER, User(ide, "\\Palette"), "Quorvane Extra", "TQvnGauge");
    PutString(HKEY_CURRENT_USER, User(ide, "\\Palette"), "MyQuorvaneTools", "TQvnTool");
    PutString(HKEY_CURRENT_USER, User(ide, "\\Editor"), "Editor Font", "Courier New");
  }

  // Copies a package file built beside this program.
  static void Place(const char* fixture, const std::string& path) {
    WriteFile(path, ReadFile(TestExeDir() + "\\packages\\" + fixture));
  }

  // The state after an install into ide over `before`: the "Known Packages"
  // value, the "Search Path" entry and, when source is not empty, the
  // "Browsing Path" entry; nothing else.
  static StateSnapshot Installed(StateSnapshot state, const Ide& ide, const std::string& dir,
                                 const std::string& source, const std::string& description) {
    Set(&state.user_borland.keys[Rel(ide, "\\Known Packages")], dir + "\\qvn.bpl", Sz(description));
    ValueList& library = state.user_borland.keys[Rel(ide, "\\Library")];
    Append(&library, "Search Path", dir);
    if (!source.empty()) Append(&library, "Browsing Path", source);
    return state;
  }

  // The state after an uninstall from ide over a state without the package:
  // the product's palette pages are gone.
  static StateSnapshot Uninstalled(StateSnapshot state, const Ide& ide) {
    ValueList& palette = state.user_borland.keys[Rel(ide, "\\Palette")];
    for (const char* page : {"Quorvane", "Quorvane Extra", "MyQuorvaneTools"})
      Remove(&palette, page);
    return state;
  }

  static void Append(ValueList* values, const std::string& name, const std::string& dir) {
    for (auto& v : *values)
      if (v.first == name) v.second = Sz(std::string(v.second.data.c_str()) + ";" + dir);
  }

  static void ExpectQuietRun(const ToolRun& run) {
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_FALSE(run.opened_window);
    EXPECT_EQ("", run.debug_output);
  }
};

TEST_F(PackageE2ETest, Delphi5InstallThenUninstall) {
  InstallIde(kD5, Scratch("D5"));
  InstallIde(kC5, Scratch("CBuilder5"));
  const std::string lib = Scratch("Comp\\Quorvane\\Lib");
  const std::string source = Scratch("Comp\\Quorvane\\Source");
  Place("described.bpl", lib + "\\qvn.bpl");
  MakeDirs(source);
  const StateSnapshot before = SnapshotState();

  ExpectQuietRun(RunTool("D5 " + lib));
  const StateSnapshot installed = Installed(before, kD5, lib, source, "Quorvane Components");
  EXPECT_EQ(installed, SnapshotState());
  EXPECT_EQ(Sz("$(DELPHI)\\Lib;$(DELPHI)\\Bin;$(DELPHI)\\Imports;" + lib),
            ReadValue(HKEY_CURRENT_USER, User(kD5, "\\Library"), "Search Path"));

  // Again: the earlier registration goes first, so nothing doubles.
  ExpectQuietRun(RunTool("D5 " + lib));
  EXPECT_EQ(installed, SnapshotState());

  ExpectQuietRun(RunTool("D5"));
  const StateSnapshot uninstalled = Uninstalled(before, kD5);
  EXPECT_EQ(uninstalled, SnapshotState());
  EXPECT_EQ(ValueList({{"Standard", Sz("TMainMenu;TPopupMenu")}}),
            Values(HKEY_CURRENT_USER, User(kD5, "\\Palette")));
}

TEST_F(PackageE2ETest, BelowTheIdesRootTheRegistrationUsesItsMacro) {
  struct Case {
    const Ide& ide;
    const char* root_dir;  // as the IDE recorded it, in its own letter case
  } cases[] = {{kD5, "c:\\QVNTEST\\d5"}, {kC5, "C:\\qvnTest\\CBuilder5"}};
  for (const Case& c : cases) {
    ResetState();
    InstallIde(c.ide, c.root_dir);
    const std::string root =
        Lower(c.root_dir) == Lower(Scratch("D5")) ? Scratch("D5") : Scratch("CBuilder5");
    Place("described.bpl", root + "\\Quorvane\\Lib\\qvn.bpl");
    MakeDirs(root + "\\Quorvane\\Source");
    const StateSnapshot before = SnapshotState();

    ExpectQuietRun(RunTool(std::string(c.ide.code) + " " + root + "\\Quorvane\\Lib"));
    const std::string m = c.ide.macro;
    EXPECT_EQ(Installed(before, c.ide, m + "\\Quorvane\\Lib", m + "\\Quorvane\\Source",
                        "Quorvane Components"),
              SnapshotState())
        << c.ide.code;

    ExpectQuietRun(RunTool(c.ide.code));
    EXPECT_EQ(Uninstalled(before, c.ide), SnapshotState()) << c.ide.code;
  }
}

TEST_F(PackageE2ETest, TheDescriptionComesFromTheLanguageModuleThatLoadsFirst) {
  const std::string language = ThreadLanguage();
  ASSERT_EQ(3u, language.size());
  const std::string two = language.substr(0, 2);
  // In the ANSI code page, as the tool converts it: Latin-1 bytes on code
  // page 1252, something else on a double-byte one.
  const std::string french = Ansi(L"Composants Quorvane (\u00e9dition fran\u00e7aise)");
  const std::string english = "Quorvane Components (English)";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, const char*>> files;  // beside qvn.bpl
    const char* locales_key;                                 // below Software\Borland, or nullptr
    bool by_program;  // the override named by the program's path, else the default
    std::string expected;
  } cases[] = {
      {"no language module", {}, nullptr, false, "Quorvane Components"},
      {"the thread's language", {{language, "language_en.dll"}}, nullptr, false, english},
      {"its first two letters", {{two, "language_en.dll"}}, nullptr, false, english},
      {"the override for this program",
       {{"FRA", "language_fr.dll"}, {language, "language_en.dll"}},
       "Locales",
       true,
       french},
      {"the default override",
       {{"FRA", "language_fr.dll"}, {language, "language_en.dll"}},
       "Locales",
       false,
       french},
      {"the Delphi override",
       {{"FRA", "language_fr.dll"}, {language, "language_en.dll"}},
       "Delphi\\Locales",
       true,
       french},
      {"an override without its module", {{two, "language_en.dll"}}, "Locales", true, english},
      {"a language module without a description", {{language, "bare.bpl"}}, nullptr, false, ""},
      {"a language file that is no module",
       {{language, "notpe.bpl"}},
       nullptr,
       false,
       "Quorvane Components"},
  };
  const std::string lib = Scratch("Comp\\Lib");
  for (const Case& c : cases) {
    ResetState();
    InstallIde(kD5, Scratch("D5"));
    Place("described.bpl", lib + "\\qvn.bpl");
    for (const auto& file : c.files) Place(file.second, lib + "\\qvn." + file.first);
    if (c.locales_key)
      PutString(HKEY_CURRENT_USER, std::string(kBorlandKey) + "\\" + c.locales_key,
                c.by_program ? LongPath(ToolPath()) : "", "FRA");
    const StateSnapshot before = SnapshotState();
    ExpectQuietRun(RunTool("D5 " + lib));
    EXPECT_EQ(Installed(before, kD5, lib, "", c.expected), SnapshotState()) << c.what;
  }
}

TEST_F(PackageE2ETest, APackageThatDoesNotLoadEndsTheRunAfterTheRemovals) {
  const std::string old_lib = Scratch("Old\\Lib");
  const std::string lib = Scratch("Comp\\Lib");
  for (const char* fixture : {"", "notpe.bpl"}) {
    ResetState();
    InstallIde(kD5, Scratch("D5"));
    const StateSnapshot clean = SnapshotState();
    // An earlier install, whose Source directory has gone since.
    PutString(HKEY_CURRENT_USER, User(kD5, "\\Known Packages"), old_lib + "\\qvn.bpl",
              "Quorvane 1");
    PutString(HKEY_CURRENT_USER, User(kD5, "\\Library"), "Search Path",
              "$(DELPHI)\\Lib;$(DELPHI)\\Bin;$(DELPHI)\\Imports;" + old_lib);
    PutString(HKEY_CURRENT_USER, User(kD5, "\\Library"), "Browsing Path",
              "$(DELPHI)\\Source\\Vcl;$(DELPHI)\\Source\\Rtl\\Sys;" + Scratch("Old\\Source"));
    MakeDirs(Scratch("Comp\\Source"));
    if (*fixture) Place(fixture, lib + "\\qvn.bpl");
    StateSnapshot expected = SnapshotState();
    expected.user_borland = clean.user_borland;

    ToolRun run = RunTool("D5 " + lib + " " + Scratch("Comp\\Help"));
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_FALSE(run.opened_window);
    EXPECT_NE(std::string::npos,
              run.debug_output.find("Can't load package " + lib + "\\qvn.bpl.\r\n"))
        << run.debug_output;
    // Nothing new, and no help step after the error.
    EXPECT_EQ(expected, SnapshotState()) << fixture;
  }
}

TEST_F(PackageE2ETest, EachCodeReachesItsOwnIde) {
  struct Case {
    const char* arguments;  // before the package directory
    std::vector<int> targets;
  } cases[] = {{"D4", {0}},
               {"D5", {1}},
               {"D6", {2}},
               {"C4", {3}},
               {"C5", {4}},
               {"\"C4\"", {3}},
               {"Automatic", {0, 1, 2, 3, 4}},
               {"Custom", {0, 1, 2, 3, 4}}};
  const std::string lib = Scratch("Comp\\Lib");
  for (const Case& c : cases) {
    ResetState();
    for (const Ide& ide : kIdes) InstallIde(ide, Scratch(std::string("IDE\\") + ide.code));
    Place("described.bpl", lib + "\\qvn.bpl");
    MakeDirs(Scratch("Comp\\Source"));
    StateSnapshot expected = SnapshotState();
    for (int i : c.targets)
      expected = Installed(expected, kIdes[i], lib, Scratch("Comp\\Source"), "Quorvane Components");
    ExpectQuietRun(RunTool(std::string(c.arguments) + " " + lib));
    EXPECT_EQ(expected, SnapshotState()) << c.arguments;
  }
}

TEST_F(PackageE2ETest, TheArgumentsArriveAsTheCommandLineWritesThem) {
  struct Case {
    const char* what;
    std::string arguments;
    std::string dir;     // as registered
    std::string source;  // the Browsing Path entry
  } cases[] = {
      // The pair is skipped: the help directory becomes the package
      // directory, and with no help directory left the help step is skipped.
      {"a quote pair", "D5 \"\" " + Scratch("Comp\\Lib"), Scratch("Comp\\Lib"),
       Scratch("Comp\\Source")},
      {"spaces in quotes", "D5 \"" + Scratch("My Components\\Lib") + "\"",
       Scratch("My Components\\Lib"), Scratch("My Components\\Source")},
      {"a backslash before the closing quote", "D5 \"" + Scratch("Comp\\Lib\\") + "\"",
       Scratch("Comp\\Lib\\"), Scratch("Comp\\Lib\\Source")},
  };
  for (const Case& c : cases) {
    ResetState();
    InstallIde(kD5, Scratch("D5"));
    // A help setup that the help step would change.
    PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, "delphi5.hlp", Scratch("D5\\Help"));
    WriteFile(Scratch("D5\\Help\\delphi5.ohc"), ":Include delphi5.toc\r\n");
    WriteFile(Scratch("D5\\Help\\delphi5.ohi"), ":Index Delphi =delphi5.hlp\r\n");
    WriteFile(Scratch("D5\\Help\\delphi5.ohl"), ":Link delphi5.hlp\r\n");
    Place("described.bpl", c.dir + "\\qvn.bpl");
    MakeDirs(c.source);
    const StateSnapshot before = SnapshotState();

    ExpectQuietRun(RunTool(c.arguments));
    EXPECT_EQ(Installed(before, kD5, c.dir, c.source, "Quorvane Components"), SnapshotState())
        << c.what;
    EXPECT_EQ(Sz("Quorvane Components"),
              ReadValue(HKEY_CURRENT_USER, User(kD5, "\\Known Packages"), c.dir + "\\qvn.bpl"))
        << c.what;

    // The uninstall takes the same texts out again; its help step runs.
    ExpectQuietRun(RunTool("D5"));
    StateSnapshot after = SnapshotState();
    EXPECT_EQ(Uninstalled(before, kD5).user_borland, after.user_borland) << c.what;
  }
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
