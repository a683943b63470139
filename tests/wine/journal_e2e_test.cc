// The two switches of the real qvnSetup.exe under Wine, on a machine like
// the demo's (Delphi 5 and C++Builder 5 with registered help, an earlier
// registration of the product): QVNSETUP_DRY_RUN leaves the registry and
// every file byte for byte, times included, while its log lists exactly
// the changes that the real run then makes; QVNSETUP_LOG alone changes
// nothing of what a run does; and a log that cannot be written, or may not
// be (a link, a read-only file), leaves the run as it is without a log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "platform/win32/handle.h"
#include "toolkit/change_log.h"
#include "toolkit/environment.h"

namespace qvn {
namespace e2e {
namespace {

using toolkit::LogBlock;
using toolkit::LoggedChange;
using toolkit::ParseLog;
using toolkit::ScopedEnvironment;

// Outside the scratch folder, whose every byte the state snapshot covers.
const char kLogDir[] = "C:\\qvnLog";
const char kProduct[] =
    "Quorvane \xc9"
    "dition";                                     // "É" in code page 1252
const uint64_t kOldTime = 130000000000000000ull;  // a FILETIME in 2012

std::string LogPath(const std::string& name) { return std::string(kLogDir) + "\\" + name; }

// Empties the log folder, links to nothing included, which the Windows
// side does not list.
void ClearLogDir() {
  const std::string unix_dir = UnixPath(kLogDir);
  if (!unix_dir.empty()) RunUnix("rm -rf '" + unix_dir + "'");
  DeleteTree(kLogDir);
  MakeDirs(kLogDir);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

// What the log speaks of: registry values by key and name, files as
// lines, all matched without regard to case as Windows matches them.
struct Model {
  struct Value {
    std::string name;
    RegValue value;
  };
  std::map<std::string, std::map<std::string, Value>> keys;  // upper-cased
  std::map<std::string, std::vector<std::string>> files;     // upper-cased path

  std::vector<std::string> Describe() const {
    std::vector<std::string> out;
    for (const auto& key : keys)
      for (const auto& value : key.second)
        out.push_back(key.first + " \"" + value.second.name +
                      "\" = " + toolkit::Describe(value.second.value));
    for (const auto& file : files)
      for (size_t i = 0; i < file.second.size(); ++i)
        out.push_back(file.first + " line " + std::to_string(i + 1) + ": " + file.second[i]);
    return out;
  }
};

Model ModelOf(const StateSnapshot& s) {
  Model model;
  for (const auto& part : {std::make_pair("HKCU\\" + std::string(kBorlandKey), &s.user_borland),
                           std::make_pair("HKLM\\" + std::string(kBorlandKey), &s.machine_borland),
                           std::make_pair("HKLM\\" + std::string(kWinHelpKey), &s.win_help)}) {
    for (const auto& key : part.second->keys) {
      const std::string path = key.first.empty() ? part.first : part.first + "\\" + key.first;
      for (const auto& value : key.second)
        model.keys[Upper(path)][Upper(value.first)] = {value.first, value.second};
    }
  }
  for (const auto& file : s.scratch)
    if (!file.second.directory) model.files[Upper(Scratch(file.first))] = Lines(file.second.bytes);
  return model;
}

::testing::AssertionResult SameModel(const Model& expected, const Model& actual) {
  const std::vector<std::string> want = expected.Describe(), got = actual.Describe();
  if (want == got) return ::testing::AssertionSuccess();
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  result << "the log's changes played onto the state before (-) differ from the state after (+):";
  for (const std::string& line : toolkit::LineChanges(want, got)) result << "\n" << line;
  return result;
}

// Plays the logged changes onto model, checking that each one starts from
// what the model holds at that point.
::testing::AssertionResult Play(const std::vector<LoggedChange>& changes, Model* model) {
  for (const LoggedChange& change : changes) {
    const std::string where = Upper(change.where);
    switch (change.kind) {
      case LoggedChange::Kind::kValue: {
        auto& values = model->keys[where];
        const auto it = values.find(Upper(change.name));
        const std::optional<RegValue> now =
            it == values.end() ? std::nullopt : std::optional<RegValue>(it->second.value);
        if (now != change.before)
          return ::testing::AssertionFailure()
                 << "the log says " << change.where << " \"" << change.name << "\" was "
                 << (change.before ? toolkit::Describe(*change.before) : "missing")
                 << ", but it was " << (now ? toolkit::Describe(*now) : "missing");
        if (change.after)
          values[Upper(change.name)] = {change.name, *change.after};
        else
          values.erase(Upper(change.name));
        break;
      }
      case LoggedChange::Kind::kLineAdded:
      case LoggedChange::Kind::kLineRemoved: {
        const auto file = model->files.find(where);
        if (file == model->files.end())
          return ::testing::AssertionFailure() << "the log edits a missing file " << change.where;
        std::vector<std::string>& lines = file->second;
        if (change.kind == LoggedChange::Kind::kLineAdded) {
          if (change.line < 1 || change.line > lines.size() + 1)
            return ::testing::AssertionFailure() << "no line " << change.line << " in " << where;
          lines.insert(lines.begin() + (change.line - 1), change.text);
        } else {
          if (change.line < 1 || change.line > lines.size() ||
              lines[change.line - 1] != change.text)
            return ::testing::AssertionFailure()
                   << "line " << change.line << " of " << where << " is not " << change.text;
          lines.erase(lines.begin() + (change.line - 1));
        }
        break;
      }
      case LoggedChange::Kind::kFileCreated:
        model->files[where];
        break;
      case LoggedChange::Kind::kFileRewritten:
        break;
      case LoggedChange::Kind::kFileDeleted:
        if (!model->files.erase(where))
          return ::testing::AssertionFailure() << "the log deletes a missing file " << where;
        break;
    }
  }
  return ::testing::AssertionSuccess();
}

// The state with the last-write times of the files that changed since
// before left out: two runs of the same command rewrite the same files,
// each at its own time.
StateSnapshot WithoutNewTimes(const StateSnapshot& before, StateSnapshot after) {
  for (auto& file : after.scratch) {
    const auto old = before.scratch.find(file.first);
    if (old == before.scratch.end() || old->second.last_write != file.second.last_write)
      file.second.last_write = 0;
  }
  return after;
}

struct Ide {
  const char* key;    // below Software\Borland
  const char* macro;  // its root directory in its own settings
  const char* base;   // the base name of its help files
  const char* root;   // its folder below the scratch folder
};
const Ide kIdes[] = {{"Delphi\\5.0", "$(DELPHI)", "delphi5", "Delphi5"},
                     {"C++Builder\\5.0", "$(BCB)", "bcb5", "CBuilder5"}};

class JournalE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    ClearLogDir();
    // A folder name outside ASCII, which the log holds in UTF-8.
    lib_ = Scratch(kProduct + std::string("\\Lib"));
    help_ = Scratch(kProduct + std::string("\\Help"));
    install_ = "Automatic \"" + lib_ + "\" \"" + help_ + "\"";
    BuildMachine();
  }
  void TearDown() override {
    ClearLogDir();
    RemoveDirectoryA(kLogDir);
  }

  static std::string User(const Ide& ide, const std::string& sub) {
    return std::string(kBorlandKey) + "\\" + ide.key + "\\" + sub;
  }

  // Two IDEs as their users have them, the product's files, and an earlier
  // registration of the product that the install is to take out.
  void BuildMachine() {
    const std::string old_lib = Scratch("Old\\Lib");
    for (const Ide& ide : kIdes) {
      const std::string macro = ide.macro;
      PutString(HKEY_CURRENT_USER, User(ide, "Known Packages"), macro + "\\Bin\\dclstd50.bpl",
                "Borland Standard Components");
      PutString(HKEY_CURRENT_USER, User(ide, "Known Packages"), old_lib + "\\qvn.bpl",
                "Quorvane Components (old)");
      PutString(HKEY_CURRENT_USER, User(ide, "Library"), "Search Path",
                macro + "\\Lib;" + macro + "\\Bin;" + old_lib);
      // An expandable list: it is written back as a plain string.
      const std::string browsing = macro + "\\Source\\Vcl";
      PutValue(HKEY_CURRENT_USER, User(ide, "Library"), "Browsing Path", REG_EXPAND_SZ,
               std::string(browsing.c_str(), browsing.size() + 1));
      PutString(HKEY_CURRENT_USER, User(ide, "Palette"), "Standard", "TLabel;TEdit;TButton");
      const std::string root = Scratch(ide.root);
      PutString(HKEY_LOCAL_MACHINE, std::string(kBorlandKey) + "\\" + ide.key, "RootDir", root);
      const std::string help = root + "\\Help";
      PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, std::string(ide.base) + ".hlp", help);
      const std::string base = help + "\\" + ide.base;
      WriteFile(base + ".ohc", ":Base " + std::string(ide.base) +
                                   ".hlp\r\n:Title Help\r\n:Include vcl.toc\r\n1 Reference\r\n");
      WriteFile(base + ".ohi", ":Index VCL =vcl.hlp\r\n:Index RTL =rtl.hlp\r\n");
      WriteFile(base + ".ohl", ":Link vcl.hlp\n:Link rtl.hlp");  // LF, no final line end
      WriteFile(base + ".gid", std::string("\x3f\x5f\x03\x00 gid", 8));
    }
    WriteFile(lib_ + "\\qvn.bpl", ReadFile(TestExeDir() + "\\packages\\described.bpl"));
    MakeDirs(Scratch(kProduct + std::string("\\Source")));
    WriteFile(help_ + "\\qvn.cnt", ":Base qvn.hlp\r\n:Title Quorvane Help\r\n1 Quorvane\r\n");
    AgeFiles();
  }

  // What happens while the product is in use: the IDEs add its palette
  // page, Windows Help rebuilds its index, and a second copy of the product
  // was registered by hand in Delphi 5.
  void UseProduct() {
    const std::string other = Scratch("Other\\Lib");
    for (const Ide& ide : kIdes) {
      PutString(HKEY_CURRENT_USER, User(ide, "Palette"), "Quorvane", "TQvnGrid;TQvnChart");
      WriteFile(Scratch(ide.root) + "\\Help\\" + ide.base + ".gid", "gid");
    }
    PutString(HKEY_CURRENT_USER, User(kIdes[0], "Known Packages"), other + "\\qvn.bpl",
              "Quorvane Components (copy)");
    const std::string search =
        ReadValue(HKEY_CURRENT_USER, User(kIdes[0], "Library"), "Search Path")->data;
    PutString(HKEY_CURRENT_USER, User(kIdes[0], "Library"), "Search Path",
              search.substr(0, search.find('\0')) + ";" + other);
    AgeFiles();
  }

  // Old times, so that a file written again shows, even with the same bytes.
  static void AgeFiles() {
    for (const auto& entry : SnapshotFiles(ScratchDir()))
      if (!entry.second.directory) SetLastWriteTime(Scratch(entry.first), kOldTime);
  }

  // Runs the tool with the two switches as given (nullopt: not set).
  static ToolRun RunWith(const std::string& arguments, const std::optional<std::string>& dry_run,
                         const std::optional<std::string>& log) {
    ScopedEnvironment dry_run_variable("QVNSETUP_DRY_RUN", dry_run);
    ScopedEnvironment log_variable("QVNSETUP_LOG", log);
    return RunTool(arguments);
  }

  static LogBlock OnlyBlock(const std::string& log) {
    const std::vector<LogBlock> blocks = ParseLog(ReadFile(log));
    EXPECT_EQ(1u, blocks.size()) << ReadFile(log);
    return blocks.empty() ? LogBlock() : blocks.front();
  }

  // A dry run of arguments, then the real run: the dry run changes nothing
  // and logs exactly what the real one then does.
  void DryRunThenRun(const std::string& arguments, const std::string& name) {
    SCOPED_TRACE(name);
    const StateSnapshot before = SnapshotState();
    const ToolRun dry = RunWith(arguments, "1", LogPath(name + "-dry.log"));
    EXPECT_EQ(0u, dry.exit_code);
    EXPECT_EQ("", dry.debug_output);
    EXPECT_TRUE(SameState(before, SnapshotState()));
    const LogBlock dry_log = OnlyBlock(LogPath(name + "-dry.log"));
    EXPECT_NE(std::string::npos, dry_log.header.find(", dry run, command line: "));
    EXPECT_NE(std::string::npos, ReadFile(LogPath(name + "-dry.log"))
                                     .find("Quorvane \xc3\x89"
                                           "dition"))
        << "the product's folder in UTF-8";
    EXPECT_EQ("", dry_log.error);
    EXPECT_EQ(
        "qvnSetup end: " + std::to_string(dry_log.changes.size()) + " changes, none made (dry run)",
        dry_log.end);

    const ToolRun real = RunWith(arguments, std::nullopt, LogPath(name + ".log"));
    EXPECT_EQ("", real.debug_output);
    const StateSnapshot after = SnapshotState();
    EXPECT_NE(before, after);
    Model played = ModelOf(before);
    EXPECT_TRUE(Play(dry_log.changes, &played));
    EXPECT_TRUE(SameModel(played, ModelOf(after)));
    const LogBlock real_log = OnlyBlock(LogPath(name + ".log"));
    EXPECT_EQ(dry_log.change_lines, real_log.change_lines);
    EXPECT_EQ(std::string::npos, real_log.header.find("dry run"));
    EXPECT_EQ("qvnSetup end: " + std::to_string(real_log.changes.size()) + " changes",
              real_log.end);
  }

  std::string lib_, help_, install_;
};

TEST_F(JournalE2ETest, DryRunsChangeNothingAndLogWhatTheRealRunsThenDo) {
  DryRunThenRun(install_, "install");
  UseProduct();
  DryRunThenRun("Automatic", "uninstall");
  // Once more: the second uninstall finds nothing, and says so.
  const StateSnapshot before = SnapshotState();
  RunWith("Automatic", "1", LogPath("again.log"));
  EXPECT_TRUE(SameState(before, SnapshotState()));
  EXPECT_EQ(std::vector<std::string>(), OnlyBlock(LogPath("again.log")).change_lines);
}

TEST_F(JournalE2ETest, DryRunLogsTheErrorThatEndsTheRun) {
  // C++Builder 5's link file held open by another program: the real run
  // and the dry run end at the same point, with the same message.
  const std::string link = Scratch("CBuilder5\\Help\\bcb5.ohl");
  // Open for writing, it may still be read by others, so the snapshots see
  // it, but the tool, which shares no writing while it reads, cannot.
  const ScopedHandle held(CreateFileA(link.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held.valid());
  const StateSnapshot before = SnapshotState();
  const ToolRun dry = RunWith(install_, "1", LogPath("dry.log"));
  EXPECT_TRUE(SameState(before, SnapshotState()));
  const LogBlock dry_log = OnlyBlock(LogPath("dry.log"));
  EXPECT_EQ("Cannot open file " + link + Cause(ERROR_SHARING_VIOLATION), dry_log.error);
  EXPECT_EQ("qvnSetup: " + dry_log.error, dry.debug_output);

  const ToolRun real = RunWith(install_, std::nullopt, LogPath("real.log"));
  EXPECT_EQ(dry.debug_output, real.debug_output);
  const LogBlock real_log = OnlyBlock(LogPath("real.log"));
  EXPECT_EQ(dry_log.change_lines, real_log.change_lines);
  EXPECT_EQ(dry_log.error, real_log.error);
  Model played = ModelOf(before);
  EXPECT_TRUE(Play(dry_log.changes, &played));
  EXPECT_TRUE(SameModel(played, ModelOf(SnapshotState())));
}

TEST_F(JournalE2ETest, TextOutsideTheCodePageIsLoggedAsItIs) {
  // Another product's entry in Korean, which neither code page 1252 nor 932
  // holds: the tool reads and writes the list as UTF-16, and so does the log.
  const std::string library = User(kIdes[0], "Library");
  toolkit::PutWideString(HKEY_CURRENT_USER, library, "Search Path",
                         L"$(DELPHI)\\Lib;C:\\\xd55c\xad6d\\Lib");  // C:\한국\Lib
  const StateSnapshot before = SnapshotState();
  RunWith(install_, "1", LogPath("dry.log"));
  EXPECT_TRUE(SameState(before, SnapshotState()));
  const std::string korean = "C:\\\xed\x95\x9c\xea\xb5\xad\\Lib";  // in UTF-8
  const std::string line =
      "registry HKCU\\" + library + ", \"Search Path\": REG_SZ \"$(DELPHI)\\Lib;" + korean +
      "\" -> REG_SZ \"$(DELPHI)\\Lib;" + korean + ";" + toolkit::AnsiToUtf8(lib_) + "\"";
  const std::vector<std::string> changes = OnlyBlock(LogPath("dry.log")).change_lines;
  EXPECT_NE(changes.end(), std::find(changes.begin(), changes.end(), line))
      << ReadFile(LogPath("dry.log"));
}

// Runs the install without a log on a fresh machine: what every run with
// a log, or with a log it may not write, must leave as well.
class LogOnlyE2ETest : public JournalE2ETest {
 protected:
  struct Outcome {
    StateSnapshot state;
    ToolRun run;
  };
  Outcome Run(const std::string& arguments, const std::optional<std::string>& log) {
    const StateSnapshot before = SnapshotState();
    Outcome outcome;
    outcome.run = RunWith(arguments, std::nullopt, log);
    outcome.state = WithoutNewTimes(before, SnapshotState());
    return outcome;
  }
  void Fresh() {
    ResetState();
    ClearLogDir();
    BuildMachine();
  }
};

TEST_F(LogOnlyE2ETest, ALogChangesNothingOfWhatARunDoes) {
  for (const std::string& arguments : {install_, std::string("Automatic")}) {
    SCOPED_TRACE(arguments);
    Fresh();
    const Outcome plain = Run(arguments, std::nullopt);
    EXPECT_EQ("", plain.run.debug_output);
    Fresh();
    const Outcome logged = Run(arguments, LogPath("qvn.log"));
    EXPECT_TRUE(SameState(plain.state, logged.state));
    EXPECT_EQ(plain.run.debug_output, logged.run.debug_output);
    EXPECT_EQ(0u, logged.run.exit_code);
    EXPECT_FALSE(OnlyBlock(LogPath("qvn.log")).change_lines.empty());
  }
}

TEST_F(LogOnlyE2ETest, EachRunAppendsItsBlockToTheLog) {
  const std::string log = LogPath("qvn.log");
  WriteFile(log, "earlier lines\r\n");
  RunWith(install_, std::nullopt, log);
  const StateSnapshot installed = SnapshotState();
  RunWith(install_, std::nullopt, log);
  const std::string bytes = ReadFile(log);
  ASSERT_EQ(0u, bytes.find("earlier lines\r\nqvnSetup ")) << bytes;
  const std::vector<LogBlock> blocks = ParseLog(bytes.substr(15));
  ASSERT_EQ(2u, blocks.size()) << bytes;
  EXPECT_FALSE(blocks[0].changes.empty());
  // The second install takes its registration out and writes it again,
  // and finds every help line in place: it logs no file, and its changes
  // come to nothing.
  for (const std::string& line : blocks[1].change_lines)
    EXPECT_EQ(0u, line.find("registry ")) << line;
  Model played = ModelOf(installed);
  EXPECT_TRUE(Play(blocks[1].changes, &played));
  EXPECT_TRUE(SameModel(ModelOf(installed), played));
  EXPECT_EQ("qvnSetup end: " + std::to_string(blocks[1].changes.size()) + " changes",
            blocks[1].end);
}

// A log path the tool cannot write, or must not: set up by prepare (which
// returns false when this machine cannot make it), then checked by
// untouched after the run.
struct UnwritableLog {
  const char* what;
  const char* name;  // the log path, below kLogDir
  std::function<bool()> prepare;
  std::function<void()> untouched;
};

bool Unix(const std::string& command) { return RunUnix(command) == 0; }
std::string U(const std::string& name) { return "'" + UnixPath(LogPath(name)) + "'"; }

TEST_F(LogOnlyE2ETest, ALogThatCannotBeWrittenLeavesTheRunAsWithoutIt) {
  const std::string kept = "someone else's file\r\n";
  const std::vector<UnwritableLog> cases = {
      {"a missing folder", "missing\\qvn.log", [] { return true; },
       [] { EXPECT_FALSE(DirectoryExists(LogPath("missing"))); }},
      {"a folder", "folder", [] { return MakeDirs(LogPath("folder")), true; },
       [] { EXPECT_TRUE(toolkit::ListFolder(LogPath("folder")).empty()); }},
      // Wine shows a file without write bits as read-only, yet lets root
      // write it: the tool itself must refuse it.
      {"a read-only file", "readonly.log",
       [&] {
         return WriteFile(LogPath("readonly.log"), kept), Unix("chmod 0444 " + U("readonly.log"));
       },
       [&] {
         EXPECT_EQ(kept, ReadFile(LogPath("readonly.log")));
         Unix("chmod 0644 " + U("readonly.log"));
       }},
      {"an immutable file", "immutable.log",
       [&] {
         WriteFile(LogPath("immutable.log"), kept);
         return Unix("chmod 0444 " + U("immutable.log") + " && chattr +i " + U("immutable.log"));
       },
       [&] {
         EXPECT_EQ(kept, ReadFile(LogPath("immutable.log")));
         Unix("chattr -i " + U("immutable.log") + "; chmod 0644 " + U("immutable.log"));
       }},
      {"a symbolic link to a file", "link.log",
       [&] {
         WriteFile(LogPath("target.log"), kept);
         return Unix("ln -s target.log " + U("link.log"));
       },
       [&] { EXPECT_EQ(kept, ReadFile(LogPath("target.log"))); }},
      {"a symbolic link to nothing", "dangling.log",
       [] { return Unix("ln -s nowhere.log " + U("dangling.log")); },
       [] { EXPECT_FALSE(FileExists(LogPath("nowhere.log"))); }},
      {"a second hard link", "hard.log",
       [&] {
         WriteFile(LogPath("other.log"), kept);
         return Unix("ln " + U("other.log") + " " + U("hard.log"));
       },
       [&] { EXPECT_EQ(kept, ReadFile(LogPath("other.log"))); }},
  };
  Fresh();
  const Outcome plain = Run(install_, std::nullopt);
  for (const UnwritableLog& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    if (!c.prepare()) {
      std::printf("[  SKIPPED ] %s cannot be made on this machine\n", c.what);
      continue;
    }
    const Outcome logged = Run(install_, LogPath(c.name));
    EXPECT_TRUE(SameState(plain.state, logged.state));
    EXPECT_EQ(0u, logged.run.exit_code);
    EXPECT_EQ(0u, logged.run.debug_output.find("qvnSetup: Cannot write the log " + LogPath(c.name)))
        << logged.run.debug_output;
    c.untouched();
  }
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
