// The command line of the real qvnSetup.exe under Wine: which lines reach a
// target and which are refused with a beep, touching nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace qvn {
namespace e2e {
namespace {

// One day in FILETIME units.
const uint64_t kDay = 24ull * 60 * 60 * 10000000;

struct Ide {
  const char* key;   // below Software\Borland
  const char* help;  // help base name
};
const Ide kIdes[] = {{"Delphi\\4.0", "delphi4"},
                     {"Delphi\\5.0", "delphi5"},
                     {"Delphi\\6.0", "delphi6"},
                     {"C++Builder\\4.0", "bcb4"},
                     {"C++Builder\\5.0", "bcb5"}};

class DriverE2ETest : public E2ETest {
 protected:
  // Five installed IDEs with the product registered in each, as after an
  // install: every step of the tool would find something to change here.
  void SetUp() override {
    E2ETest::SetUp();
    Populate();
  }

  void Populate() {
    const std::string lib = Scratch("Quorvane\\Lib");
    const std::string source = Scratch("Quorvane\\Source");
    const std::string help = Scratch("Quorvane\\Help");
    MakeDirs(source);
    WriteFile(lib + "\\qvn.bpl", "not a real package");
    WriteFile(help + "\\qvn.cnt", ":Base qvn.hlp\r\n:Title Quorvane\r\n");
    PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, "qvn.hlp", help);
    PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, "qvn.cnt", help);
    PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, "qvn.toc", help);
    for (const Ide& ide : kIdes) {
      const std::string user = std::string(kBorlandKey) + "\\" + ide.key;
      const std::string root = Scratch(std::string("IDE\\") + ide.help);
      PutString(HKEY_LOCAL_MACHINE, std::string(kBorlandKey) + "\\" + ide.key, "RootDir", root);
      PutString(HKEY_CURRENT_USER, user + "\\Known Packages", root + "\\Bin\\dclstd.bpl",
                "Standard Components");
      PutString(HKEY_CURRENT_USER, user + "\\Known Packages", lib + "\\qvn.bpl", "Quorvane");
      PutString(HKEY_CURRENT_USER, user + "\\Library", "Search Path",
                "$(DELPHI)\\Lib;$(DELPHI)\\Bin;" + lib);
      PutValue(HKEY_CURRENT_USER, user + "\\Library", "Browsing Path", REG_EXPAND_SZ,
               std::string("$(DELPHI)\\Source\\Vcl;") + source + '\0');
      PutString(HKEY_CURRENT_USER, user + "\\Palette", "Standard", "TMainMenu;TPopupMenu");
      PutString(HKEY_CURRENT_USER, user + "\\Palette", "Quorvane", "TQvnGrid;TQvnChart");
      PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, std::string(ide.help) + ".hlp", root + "\\Help");
      const std::string files = root + "\\Help\\" + ide.help;
      WriteFile(files + ".ohc", ":Include delphi.toc\r\n:Include qvn.toc\r\n");
      WriteFile(files + ".ohi", ":Index Delphi =delphi.hlp\r\n:Index Quorvane Help =qvn.hlp\r\n");
      WriteFile(files + ".ohl", ":Link delphi.hlp\r\n:Link qvn.hlp\r\n");
      WriteFile(files + ".cnt", ":Base delphi.hlp\r\n:Include qvn.toc\r\n");
      WriteFile(files + ".cfg", ":Link qvn.hlp\r\n");
      WriteFile(files + ".gid", "index cache");
    }
    // Old times, so that a rewrite shows even when its content came out the same.
    for (const auto& file : SnapshotFiles(ScratchDir()))
      if (!file.second.directory)
        SetLastWriteTime(Scratch(file.first), file.second.last_write - 30 * kDay);
  }

  // A run that must be refused: exit code 0, a beep, no message, no window,
  // and every key, value and file as before.
  void ExpectRefused(const std::string& line) {
    SCOPED_TRACE(line);
    const StateSnapshot before = SnapshotState();
    const ToolRun run = RunToolRaw(line);
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_EQ("", run.debug_output);
    EXPECT_FALSE(run.opened_window);
    EXPECT_TRUE(SameState(before, SnapshotState()));
  }
};

TEST_F(DriverE2ETest, NoArgumentsTouchNothing) {
  ExpectRefused("\"" + ToolPath() + "\"");
  ExpectRefused("qvnSetup");
  ExpectRefused("\"" + ToolPath() + "\"   \t ");
  // No program name either: the line is empty.
  ExpectRefused("");
}

TEST_F(DriverE2ETest, UnknownCodesTouchNothing) {
  const std::string tool = "\"" + ToolPath() + "\" ";
  const std::string dirs = " " + Scratch("Quorvane\\Lib") + " " + Scratch("Quorvane\\Help");
  for (const std::string& args : std::vector<std::string>{
           "d5",
           "D55",
           "automatic",
           "CUSTOM",
           "Automatic1",
           "C",
           "D 5",
           "\"D5 \"",
           "\" D5\"",
           "D5\\",
           "Delphi5",
           "D7",
           "C6",
           "D0",
           // The pair is skipped and nothing follows it.
           "\"\"",
           "\"\" \"\"",
           "\"\"\t\"\"  ",
           // A would-be install with a code the tool does not know.
           "d5" + dirs,
           "D55" + dirs,
           "autoMatic" + dirs,
       })
    ExpectRefused(tool + args);
  // Nor does a program name without its path or in odd quoting matter.
  ExpectRefused("qvnSetup.exe d5" + dirs);
  ExpectRefused("\"C:\\Program Files\\Quorvane\\qvnSetup.exe\" D55" + dirs);
}

// The step effects are observed by the tests of each step; here a recognised
// code, however it is quoted, has to reach exactly its targets: each of them
// loses the product's registration (an uninstall, or an install whose
// package does not load after its removals), and every other IDE keeps all
// its settings.
TEST_F(DriverE2ETest, KnownCodesReachExactlyTheirTargets) {
  const std::vector<int> all = {0, 1, 2, 3, 4};
  const struct Case {
    std::string args;
    std::vector<int> targets;
  } cases[] = {{"D4", {0}},      {"D5", {1}},           {"D6", {2}},          {"C4", {3}},
               {"C5", {4}},      {"Custom", all},       {"Automatic", all},   {"\"D5\"", {1}},
               {"D\"5\"", {1}},  {"\"D5", {1}},         {"\"\" D5", {1}},     {"\"\"\"\"C5", {4}},
               {"\tD6   ", {2}}, {"C4 \"\" \"\"", {3}}, {"D5 a b c d e", {1}}};
  const std::string registration = Scratch("Quorvane\\Lib") + "\\qvn.bpl";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ResetState();
    Populate();
    const StateSnapshot before = SnapshotState();
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_FALSE(run.opened_window);
    const StateSnapshot after = SnapshotState();
    for (int i = 0; i < static_cast<int>(std::size(kIdes)); ++i) {
      const std::string key = kIdes[i].key;
      const bool reached = std::find(c.targets.begin(), c.targets.end(), i) != c.targets.end();
      EXPECT_EQ(!reached,
                ReadValue(HKEY_CURRENT_USER,
                          std::string(kBorlandKey) + "\\" + key + "\\Known Packages", registration)
                    .has_value())
          << key;
      if (reached) continue;
      for (const auto& [path, values] : before.user_borland.keys) {
        if (path.compare(0, key.size(), key) != 0) continue;
        const auto now = after.user_borland.keys.find(path);
        EXPECT_TRUE(now != after.user_borland.keys.end() && now->second == values) << path;
      }
    }
  }
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
