// Whole runs through the journal: a dry run on one machine and the real run
// on its twin, over the doubles, and logs that cannot be opened.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/setup.h"
#include "journal/journal_platform.h"
#include "testing/log_lines.h"
#include "testing/pe_image.h"
#include "testing/sddl.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

constexpr RootKey kHkcu = RootKey::kCurrentUser;
constexpr RootKey kHklm = RootKey::kLocalMachine;
const char kLogDir[] = "C:\\Logs";
const char kLog[] = "C:\\Logs\\qvn.log";

std::string Sz(const std::string& text) { return std::string(text.c_str(), text.size() + 1); }

const char kD5[] = "Software\\Borland\\Delphi\\5.0";
const char kC5[] = "Software\\Borland\\C++Builder\\5.0";
const char kWinHelp[] = "Software\\Microsoft\\Windows\\Help";

// Delphi 5 and C++Builder 5 with registered help, and the product.
void BuildMachine(TestPlatform& t) {
  t.files.MakeDirectory(kLogDir);
  for (const auto& ide : {std::make_pair(kD5, "delphi5"), std::make_pair(kC5, "bcb5")}) {
    const std::string user = ide.first, base = ide.second;
    t.registry.PutString(kHkcu, user + "\\Known Packages", "C:\\Old\\qvn.bpl", "Quorvane old");
    t.registry.PutString(kHkcu, user + "\\Known Packages", "$(DELPHI)\\Bin\\dclstd50.bpl", "Std");
    t.registry.PutString(kHkcu, user + "\\Library", "Search Path", "$(DELPHI)\\Lib;C:\\Old");
    t.registry.PutString(kHkcu, user + "\\Library", "Browsing Path", "$(DELPHI)\\Source");
    t.registry.PutString(kHkcu, user + "\\Palette", "Quorvane", "TQvnGrid");
    t.registry.PutString(kHklm, user, "RootDir", "C:\\" + base);
    t.registry.PutString(kHklm, kWinHelp, base + ".hlp", "C:\\" + base + "\\Help");
    const std::string help = "C:\\" + base + "\\Help\\" + base;
    t.files.Create(help + ".ohc", ":Title Help\r\n:Include vcl.toc\r\n");
    t.files.Create(help + ".ohi", ":Index VCL =vcl.hlp\r\n");
    t.files.Create(help + ".ohl", ":Link vcl.hlp");
    t.files.Create(help + ".gid", "gid");
  }
  t.modules.AddPackage("C:\\Q\\Lib\\qvn.bpl", u"Quorvane Components \u00e9");
  t.files.MakeDirectory("C:\\Q\\Source");
  t.files.Create("C:\\Q\\Help\\qvn.cnt", ":Base qvn.hlp\r\n:Title Quorvane\r\n");
}

// Every value of the machine's keys and every file, to compare two machines.
std::vector<std::string> State(TestPlatform& t) {
  std::vector<std::string> state;
  for (const char* ide : {kD5, kC5}) {
    for (const char* sub : {"\\Known Packages", "\\Library", "\\Palette"})
      for (const auto& v : t.registry.Values(kHkcu, std::string(ide) + sub))
        state.push_back(std::string(ide) + sub + " " + v.name + " " + std::to_string(v.type) + " " +
                        v.data);
    for (const auto& v : t.registry.Values(kHklm, ide)) state.push_back(ide + v.name + v.data);
  }
  for (const auto& v : t.registry.Values(kHklm, kWinHelp)) state.push_back(v.name + " " + v.data);
  for (const auto& f : t.files.files())
    if (f.first.compare(0, 8, "C:\\Logs\\") != 0)
      state.push_back(f.first + " " + std::to_string(f.second.writes) + " " + f.second.contents);
  return state;
}

class WholeRunTest : public ::testing::Test {
 protected:
  WholeRunTest() {
    BuildMachine(dry_);
    BuildMachine(real_);
  }
  static void Run(TestPlatform& t, const std::string& args, bool dry_run, bool log = true) {
    t.system.command_line = "qvnSetup.exe " + args;
    t.system.debug_output.clear();
    if (dry_run) t.system.environment[kDryRunVariable] = "1";
    if (log) t.system.environment[kLogVariable] = kLog;
    RunGuarded(t.platform());
    t.system.environment.clear();
  }
  static std::string Log(TestPlatform& t) {
    const VirtualFileSystem::File* log = t.files.Find(kLog);
    return log ? log->contents : std::string();
  }
  // A dry run on one machine and the real run on its twin: the dry run
  // changes nothing and logs what the real one does.
  void Compare(const std::string& args) {
    SCOPED_TRACE(args);
    const std::vector<std::string> before = State(dry_);
    ASSERT_EQ(before, State(real_));
    const size_t dry_from = Log(dry_).size(), real_from = Log(real_).size();
    Run(dry_, args, true);
    dry_output_ = dry_.system.debug_output;
    Run(real_, args, false);
    EXPECT_EQ(before, State(dry_));
    EXPECT_NE(before, State(real_));
    const std::vector<std::string> changes = Changes(Log(dry_).substr(dry_from));
    EXPECT_FALSE(changes.empty());
    EXPECT_EQ(changes, Changes(Log(real_).substr(real_from)));
    EXPECT_EQ(real_.system.debug_output, dry_output_);
    // The twins meet again: the dry one's machine gets the real run too.
    Run(dry_, args, false, false);
    EXPECT_EQ(State(real_), State(dry_));
  }

  TestPlatform dry_, real_;
  std::vector<std::string> dry_output_;  // of the last dry run
};

TEST_F(WholeRunTest, DryRunsOfAnInstallAndTheUninstallLogWhatTheRealRunsDo) {
  Compare("Automatic C:\\Q\\Lib C:\\Q\\Help");
  // A second registration in Delphi 5: its removal sees the "Search Path"
  // that the removal of the first one left.
  for (TestPlatform* t : {&dry_, &real_}) {
    t->registry.PutString(kHkcu, std::string(kD5) + "\\Known Packages", "D:\\Copy\\qvn.bpl", "Q");
    t->registry.PutString(kHkcu, std::string(kD5) + "\\Library", "Search Path",
                          "$(DELPHI)\\Lib;C:\\Q\\Lib;D:\\Copy");
  }
  Compare("Automatic");
  EXPECT_EQ(real_.registry.Get(kHkcu, std::string(kD5) + "\\Library", "Search Path")->data,
            Sz("$(DELPHI)\\Lib"));
}

TEST_F(WholeRunTest, ADryRunEndsWhereTheRealRunEndsAndLogsWhy) {
  // C++Builder 5's index file is held open by another program.
  for (TestPlatform* t : {&dry_, &real_}) t->files.HoldOpen("C:\\bcb5\\Help\\bcb5.ohi", true);
  Compare("Automatic C:\\Q\\Lib C:\\Q\\Help");
  const std::vector<std::string> lines = LogLines(Log(dry_));
  ASSERT_GE(lines.size(), 2u);
  // With the system's text for the sharing violation (the test system's).
  EXPECT_EQ("  error: Cannot open file C:\\bcb5\\Help\\bcb5.ohi^M^JError 32.",
            lines[lines.size() - 2]);
  EXPECT_EQ(std::vector<std::string>(
                {"qvnSetup: Cannot open file C:\\bcb5\\Help\\bcb5.ohi\r\nError 32."}),
            dry_output_);
}

// A VirtualStore copy is the user's: one that the run cannot read, too long
// to hold or one that a length error stops, is one warning, in the log of
// a dry run and of a real one alike, and the run goes on to the later IDE
// and the product's file.
TEST_F(WholeRunTest, AUsersCopyThatCannotBeReadIsAWarningAndTheRunGoesOn) {
  const std::string copy =
      "C:\\Users\\Tester\\AppData\\Local\\VirtualStore\\delphi5\\Help\\delphi5.ohc";
  const std::string warning = "Cannot open file " + copy + "; the VirtualStore copy stays as it is";
  for (TestPlatform* t : {&dry_, &real_}) t->files.CreateSparse(copy, uint64_t{3} << 30);
  Compare("Automatic C:\\Q\\Lib C:\\Q\\Help");
  EXPECT_EQ(std::vector<std::string>({warning}), Warnings(Log(dry_)));
  EXPECT_EQ(std::vector<std::string>({"qvnSetup: " + warning}), dry_output_);
  EXPECT_EQ(":Base qvn.hlp\r\n:Title Quorvane\r\n:INCLUDE bcb5.ohl\r\n:INCLUDE delphi5.ohl\r\n",
            real_.files.Find("C:\\Q\\Help\\qvn.cnt")->contents);
  EXPECT_EQ(uint64_t{3} << 30, real_.files.Find(copy)->sparse_size);
  EXPECT_EQ(0, real_.files.Find(copy)->writes);

  for (TestPlatform* t : {&dry_, &real_}) {
    t->files.Create(copy, ":Include qvn.toc\r\n");
    t->files.ThrowOn("read", copy, [] { throw std::length_error("basic_string::_M_replace_aux"); });
  }
  const size_t from = Log(dry_).size();
  Compare("Automatic");
  EXPECT_EQ(std::vector<std::string>({warning}), Warnings(Log(dry_).substr(from)));
  EXPECT_EQ(":Include qvn.toc\r\n", real_.files.Find(copy)->contents);
  EXPECT_EQ(":Link vcl.hlp\r\n", real_.files.Find("C:\\bcb5\\Help\\bcb5.ohl")->contents);
}

// A file system whose log notes, line by line, whether the run lock was
// held when the line was written.
class LockWatchingFiles : public VirtualFileSystem {
 public:
  explicit LockWatchingFiles(const bool* held) : held_(held) {}
  Win32Error OpenToAppend(const std::string&, bool, std::unique_ptr<WritableFile>* file) override {
    file->reset(new Line(this));
    return 0;
  }
  std::vector<bool> held_at_each_write;

 private:
  class Line : public WritableFile {
   public:
    explicit Line(LockWatchingFiles* files) : files_(files) {}
    Win32Error Write(const char*, size_t) override {
      files_->held_at_each_write.push_back(*files_->held_);
      return kErrorSuccess;
    }
    Win32Error Flush() override { return kErrorSuccess; }

   private:
    LockWatchingFiles* files_;
  };
  const bool* held_;
};

Registry* g_seen_registry = nullptr;
FileSystem* g_seen_files = nullptr;
void SeeThePlatform(Platform& platform, uint8_t) {
  g_seen_registry = &platform.registry;
  g_seen_files = &platform.files;
}

TEST(JournalSwitchTest, WithNeitherSwitchTheStepsGetTheRealPlatform) {
  for (const std::string variable : {"", kDryRunVariable, kLogVariable}) {
    SCOPED_TRACE(variable);
    TestPlatform t;
    t.files.MakeDirectory(kLogDir);
    t.system.command_line = "qvnSetup.exe D5";
    if (!variable.empty()) t.system.environment[variable] = variable == kLogVariable ? kLog : "1";
    RunGuarded(t.platform(), SeeThePlatform);
    EXPECT_EQ(variable.empty(), g_seen_registry == &t.registry && g_seen_files == &t.files);
    EXPECT_EQ(variable == kLogVariable, t.files.Exists(kLog));
  }
}

TEST(JournalRunLockTest, TheWholeBlockIsWrittenUnderTheRunLock) {
  TestPlatform t;
  LockWatchingFiles files(&t.system.run_lock_held);
  Platform platform = t.With(t.registry, files, t.locale);
  t.system.command_line = "qvnSetup.exe Automatic";
  t.system.environment[kLogVariable] = kLog;
  RunGuarded(platform);
  // The header and the closing line at least, every one under the lock.
  ASSERT_GE(files.held_at_each_write.size(), 2u);
  EXPECT_EQ(std::vector<bool>(files.held_at_each_write.size(), true), files.held_at_each_write);
  EXPECT_FALSE(t.system.run_lock_held);
}

TEST_F(WholeRunTest, TheLogHasAHeaderAChangeALineAndAnEnd) {
  dry_.system.local_time = "2026-12-20 12:34:56";
  Run(dry_, "D5 C:\\Q\\Lib C:\\Q\\Help", true);
  const std::vector<std::string> lines = LogLines(Log(dry_));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(
      "qvnSetup 2026-12-20 12:34:56, code page 1252, dry run, command line: qvnSetup.exe D5 "
      "C:\\Q\\Lib C:\\Q\\Help",
      lines.front());
  // The package's description, ANSI "\xe9", comes out as UTF-8.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "  registry HKCU\\Software\\Borland\\Delphi\\5.0\\Known Packages, "
                      "\"C:\\Q\\Lib\\qvn.bpl\": none -> REG_SZ \"Quorvane Components \xc3\xa9\""),
            lines.end())
      << Log(dry_);
  EXPECT_EQ("qvnSetup end: " + std::to_string(Changes(Log(dry_)).size()) +
                " changes, none made (dry run)",
            lines.back());
}

TEST_F(WholeRunTest, AWarningGoesToTheDebuggerAndTheLogAndIsNoChange) {
  const std::string warning =
      "Delphi 5 is running (process 42, C:\\delphi5\\Bin\\delphi32.exe); it may write its own "
      "settings back when it closes, over what this run changed: close it and install again.";
  for (TestPlatform* t : {&dry_, &real_})
    t->system.processes = {{"delphi32.exe", {42, "C:\\delphi5\\Bin\\delphi32.exe", true}}};
  // Dry and real alike; the run goes on as without it.
  Compare("Automatic C:\\Q\\Lib C:\\Q\\Help");
  EXPECT_EQ(std::vector<std::string>({"qvnSetup: " + warning}), dry_output_);
  for (TestPlatform* t : {&dry_, &real_}) {
    const std::string log = Log(*t);
    EXPECT_EQ(std::vector<std::string>({warning}), Warnings(log));
    const std::vector<std::string> lines = LogLines(log);
    // Before the changes of the IDE it names, and not counted among them.
    const auto at = std::find(lines.begin(), lines.end(), "  warning: " + warning);
    ASSERT_NE(lines.end(), at);
    EXPECT_EQ(std::string::npos, std::string(at[-1]).find("Delphi\\5.0")) << at[-1];
    EXPECT_NE(std::string::npos, std::string(at[1]).find("Delphi\\5.0")) << at[1];
    EXPECT_EQ(
        0u, lines.back().find("qvnSetup end: " + std::to_string(Changes(log).size()) + " changes"))
        << lines.back();
  }
  // With neither switch, the debugger output alone.
  TestPlatform plain;
  BuildMachine(plain);
  plain.system.processes = real_.system.processes;
  Run(plain, "D5 C:\\Q\\Lib", false, false);
  EXPECT_EQ(std::vector<std::string>({"qvnSetup: " + warning}), plain.system.debug_output);
  EXPECT_FALSE(plain.files.Exists(kLog));
}

// Each step warns through the platform's sink and nowhere else: a warning
// that went to the debugger output by another way would be missing from
// the log, and from what a dry run shows. One finding of each step that
// warns, each alone, in a dry run and a real one.
TEST(WarningSinkTest, EveryStepsWarningReachesTheLogAsTheDebuggerGetsIt) {
  const std::string known = std::string(kD5) + "\\Known Packages";
  struct Case {
    const char* what;
    std::function<void(TestPlatform&)> plant;
    const char* words;  // found in the one warning
  } const cases[] = {
      {"an IDE that is running",
       [](TestPlatform& t) {
         t.system.processes = {{"delphi32.exe", {42, "C:\\delphi5\\Bin\\delphi32.exe", true}}};
       },
       "Delphi 5 is running"},
      {"a key that is a registry link",
       [&](TestPlatform& t) {
         t.registry.MakeLink(kHkcu, std::string(kD5) + "\\Disabled Packages", kHklm,
                             "Software\\Nothing");
       },
       "is a registry link"},
      {"a value name that cannot be read",
       [&](TestPlatform& t) {
         t.registry.FailValueName(kHkcu, known, "C:\\Old\\qvn.bpl", kErrorAccessDenied);
       },
       "a value name of HKCU\\Software\\Borland\\Delphi\\5.0\\Known Packages cannot be read"},
      {"an import that the IDE will not find",
       [](TestPlatform& t) {
         t.files.Create("C:\\Q\\Lib\\qvn.bpl", MakePeImage({"nowhere.dll"}).bytes);
       },
       "imports nowhere.dll"},
      {"a help folder users may add to",
       [](TestPlatform& t) {
         SecurityInfo add_only;
         ASSERT_TRUE(
             ParseSddl("O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x100006;;;BU)", &add_only));
         t.files.SetFolderSecurity("C:\\delphi5\\Help", add_only);
       },
       "C:\\delphi5\\Help is a folder users may add to"},
  };
  for (const Case& c : cases) {
    for (const bool dry_run : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (dry_run ? ", dry run" : ", real run"));
      TestPlatform t;
      BuildMachine(t);
      c.plant(t);
      t.system.command_line = "qvnSetup.exe D5 C:\\Q\\Lib C:\\Q\\Help";
      if (dry_run) t.system.environment[kDryRunVariable] = "1";
      t.system.environment[kLogVariable] = kLog;
      RunGuarded(t.platform());
      std::vector<std::string> debugger;
      for (const std::string& line : t.system.debug_output)
        debugger.push_back(line.substr(0, 10) == "qvnSetup: " ? line.substr(10) : "? " + line);
      const VirtualFileSystem::File* log = t.files.Find(kLog);
      ASSERT_TRUE(log);
      EXPECT_EQ(debugger, Warnings(log->contents));
      ASSERT_EQ(1u, debugger.size());
      EXPECT_NE(std::string::npos, debugger[0].find(c.words)) << debugger[0];
    }
  }
}

TEST_F(WholeRunTest, ALogThatCannotBeOpenedChangesNothingElse) {
  struct Case {
    const char* what;
    const char* path;
    std::function<void(VirtualFileSystem&)> prepare;
  };
  const std::vector<Case> cases = {
      {"a missing folder", "C:\\Nowhere\\qvn.log", [](VirtualFileSystem&) {}},
      {"a folder", "C:\\Logs\\folder",
       [](VirtualFileSystem& f) { f.MakeDirectory("C:\\Logs\\folder"); }},
      {"a read-only file", "C:\\Logs\\ro.log",
       [](VirtualFileSystem& f) {
         f.Create("C:\\Logs\\ro.log", "");
         f.files()["C:\\Logs\\ro.log"].attributes |= kFileAttributeReadOnly;
       }},
      {"a symbolic link", "C:\\Logs\\link.log",
       [](VirtualFileSystem& f) {
         f.Create("C:\\Logs\\link.log", "");
         f.files()["C:\\Logs\\link.log"].reparse_point = true;
       }},
      {"a second hard link", "C:\\Logs\\hard.log",
       [](VirtualFileSystem& f) {
         f.Create("C:\\Logs\\hard.log", "");
         f.files()["C:\\Logs\\hard.log"].links = 2;
       }},
  };
  const std::string args = "Automatic C:\\Q\\Lib C:\\Q\\Help";
  Run(real_, args, false, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPlatform t;
    BuildMachine(t);
    c.prepare(t.files);
    const std::map<std::string, VirtualFileSystem::File> before = t.files.files();
    t.system.command_line = "qvnSetup.exe " + args;
    t.system.environment[kLogVariable] = c.path;
    RunGuarded(t.platform());
    EXPECT_EQ(State(real_), State(t));
    ASSERT_EQ(1u, t.system.debug_output.size());
    EXPECT_EQ(0u, t.system.debug_output[0].find("qvnSetup: Cannot write the log " +
                                                std::string(c.path) + ". "));
    const auto* log = t.files.Find(c.path);
    EXPECT_EQ(before.count(c.path) ? "" : "<none>", log ? log->contents : "<none>");
  }
}

// A log beside the tool is as trusted as the tool; any other path comes
// from the environment, and is opened with a standard user's rights, with
// every folder on the way no link, or not at all.
TEST_F(WholeRunTest, OnlyALogBesideTheToolIsOpenedWithTheToolsRights) {
  const struct {
    const char* path;
    bool trusted;
  } cases[] = {
      {"C:\\Setup\\qvnSetup.log", true},
      {"c:\\SETUP\\Install.LOG", true},
      {"C:\\Setup\\x.cmd", false},
      {"C:\\Setup\\sub\\x.log", false},
      {"C:\\Setup\\qvnSetup.exe:x.log", false},
      {"C:\\Setup\\.log", false},
      {"C:\\Setup.log", false},
      {"C:\\Setupx\\x.log", false},
      {"C:\\Logs\\qvn.log", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TestPlatform t;
    BuildMachine(t);
    t.files.MakeDirectory("C:\\Setup");
    t.files.MakeDirectory("C:\\Setup\\sub");
    EXPECT_EQ(c.trusted, IsToolFolderLog(t.platform(), c.path));
    t.system.command_line = "qvnSetup.exe D5";
    t.system.environment[kLogVariable] = c.path;
    RunGuarded(t.platform());
    int appends = 0;
    for (const auto& call : t.files.calls())
      if (call.what == "append") {
        ++appends;
        EXPECT_EQ(!c.trusted, call.as_user);
      }
    EXPECT_EQ(1, appends);
  }
  // A folder link anywhere on the way to an untrusted log: no log.
  TestPlatform t;
  BuildMachine(t);
  t.files.MakeFolderLink("C:\\Logs");
  t.system.command_line = "qvnSetup.exe D5";
  t.system.environment[kLogVariable] = kLog;
  RunGuarded(t.platform());
  EXPECT_FALSE(t.files.Exists(kLog));
  ASSERT_EQ(1u, t.system.debug_output.size());
  EXPECT_EQ(
      "qvnSetup: Cannot write the log C:\\Logs\\qvn.log. Error 1920. Refused by the link check: "
      "C:\\Logs is a link: the folder is a reparse point.",
      t.system.debug_output[0]);
  // Without a standard user's rights, no log but one beside the tool.
  for (const char* path : {kLog, "C:\\Setup\\qvnSetup.log"}) {
    TestPlatform u;
    BuildMachine(u);
    u.files.MakeDirectory("C:\\Setup");
    u.system.standard_user_error = 1314;
    u.system.command_line = "qvnSetup.exe D5";
    u.system.environment[kLogVariable] = path;
    RunGuarded(u.platform());
    EXPECT_EQ(path != std::string(kLog), u.files.Exists(path)) << path;
  }
}

}  // namespace
}  // namespace qvn
