// Runs of the real qvnSetup.exe under Wine that overlap: installers that run
// the tool once per IDE in parallel, or two installers at once. Every run
// reads a text (a library path list, the product's contents file), changes
// it and puts it back whole, so overlapping runs would lose each other's
// edits; one run at a time per machine keeps them all. A run waits for the
// run before it, and takes over from one that was killed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "platform/win32/handle.h"
#include "toolkit/change_log.h"
#include "toolkit/debuggee.h"
#include "toolkit/environment.h"
#include "toolkit/named_object.h"
#include "toolkit/processes.h"

namespace qvn {
namespace e2e {
namespace {

using toolkit::ChildProcess;
using toolkit::NamedObject;
using toolkit::ProcessRun;
using toolkit::RunAtOnce;

// The one name every run of the tool on this machine serialises on.
const char kRunMutex[] = "Global\\qvnSetup.{77b28791-53b0-466a-84a5-3130d7ee7637}";

struct Ide {
  const char* code;
  const char* key;   // below Software\Borland
  const char* help;  // help base name
};
const Ide kIdes[] = {{"D4", "Delphi\\4.0", "delphi4"},
                     {"D5", "Delphi\\5.0", "delphi5"},
                     {"D6", "Delphi\\6.0", "delphi6"},
                     {"C4", "C++Builder\\4.0", "bcb4"},
                     {"C5", "C++Builder\\5.0", "bcb5"}};

// Other products' packages in "Known Packages", so many that listing them
// takes a while: two runs of one target that overlap would each find no
// registration of the other and both append their path entries.
const char kOtherPackages[] = "C:\\Other\\";
constexpr int kOtherPackageCount = 2000;

const char kSearchPath[] = "$(DELPHI)\\Lib;$(DELPHI)\\Bin";
const char kBrowsingPath[] = "$(DELPHI)\\Source\\Vcl";
const char kContents[] = ":Base ide.hlp\r\n:Include ide.toc\r\n";
const char kIndex[] = ":Index IDE =ide.hlp\r\n";
const char kLinks[] = ":Link ide.hlp\r\n";

// A product contents file long enough that a run takes a while over it.
std::string LongProductContents() {
  std::string text = ":Base qvn.hlp\r\n:Title Quorvane Help\r\n";
  for (int i = 1; i <= 40000; ++i)
    text += "2 Topic " + std::to_string(i) + "=qvn_topic_" + std::to_string(i) + "\r\n";
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

// The content of every file and folder, without the times: overlapping
// runs rewrite files at moments of their own.
std::map<std::string, std::string> Contents(const FileSnapshot& files) {
  std::map<std::string, std::string> contents;
  for (const auto& [path, entry] : files) contents[path] = entry.directory ? "<dir>" : entry.bytes;
  return contents;
}

class ConcurrencyE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    lib_ = Scratch("Quorvane\\Lib");
    source_ = Scratch("Quorvane\\Source");
    help_ = Scratch("Quorvane\\Help");
    WriteFile(lib_ + "\\qvn.bpl", ReadFile(TestExeDir() + "\\packages\\described.bpl"));
    MakeDirs(source_);
    product_ = LongProductContents();
    WriteFile(help_ + "\\qvn.cnt", product_);
    for (const Ide& ide : kIdes) {
      const std::string root = Scratch(std::string("IDE\\") + ide.help);
      PutString(HKEY_LOCAL_MACHINE, std::string(kBorlandKey) + "\\" + ide.key, "RootDir", root);
      PutString(HKEY_CURRENT_USER, User(ide, "\\Known Packages"), "$(DELPHI)\\Bin\\dclstd.bpl",
                "Standard Components");
      PutString(HKEY_CURRENT_USER, User(ide, "\\Library"), "Search Path", kSearchPath);
      PutString(HKEY_CURRENT_USER, User(ide, "\\Library"), "Browsing Path", kBrowsingPath);
      PutString(HKEY_CURRENT_USER, User(ide, "\\Palette"), "Standard", "TMainMenu");
      PutString(HKEY_CURRENT_USER, User(ide, "\\Palette"), "Quorvane", "TQvnGrid");
      PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, std::string(ide.help) + ".hlp", root + "\\Help");
      const std::string base = HelpBase(ide);
      if (Delphi4(ide)) {
        WriteFile(base + ".cnt", kContents);
        WriteFile(base + ".cfg", kLinks);
      } else {
        WriteFile(base + ".ohc", kContents);
        WriteFile(base + ".ohi", kIndex);
        WriteFile(base + ".ohl", kLinks);
      }
      WriteFile(base + ".gid", "index cache");
    }
  }

  static bool Delphi4(const Ide& ide) { return std::string(ide.code) == "D4"; }
  static std::string User(const Ide& ide, const char* sub) {
    return std::string(kBorlandKey) + "\\" + ide.key + sub;
  }
  static std::string HelpBase(const Ide& ide) {
    return Scratch(std::string("IDE\\") + ide.help + "\\Help\\" + ide.help);
  }
  // The line each IDE's install puts into the product's contents file.
  static std::string ProductLine(const Ide& ide) {
    return ":INCLUDE " + (Delphi4(ide) ? HelpBase(ide) + ".cfg" : std::string(ide.help) + ".ohl");
  }
  std::string InstallLine(const Ide& ide) const {
    return "\"" + ToolPath() + "\" " + ide.code + " " + lib_ + " " + help_;
  }
  static std::string UninstallLine(const Ide& ide) { return "\"" + ToolPath() + "\" " + ide.code; }

  static void ExpectAllEnded(const std::vector<ProcessRun>& runs) {
    for (const ProcessRun& run : runs) {
      EXPECT_TRUE(run.finished);
      EXPECT_EQ(0u, run.exit_code);
    }
  }

  // Everything one install into ide writes, each text exactly once.
  void ExpectInstalled(const Ide& ide) {
    SCOPED_TRACE(ide.code);
    // The product's registration once, beside the IDE's own package and
    // the other products' ones.
    toolkit::NamedValues registrations;
    for (const auto& value : Values(HKEY_CURRENT_USER, User(ide, "\\Known Packages")))
      if (value.first.compare(0, std::strlen(kOtherPackages), kOtherPackages) != 0)
        registrations.push_back(value);
    EXPECT_EQ(toolkit::NamedValues({{"$(DELPHI)\\Bin\\dclstd.bpl", Sz("Standard Components")},
                                    {lib_ + "\\qvn.bpl", Sz("Quorvane Components")}}),
              registrations);
    EXPECT_EQ(Sz(std::string(kSearchPath) + ";" + lib_),
              ReadValue(HKEY_CURRENT_USER, User(ide, "\\Library"), "Search Path"));
    EXPECT_EQ(Sz(std::string(kBrowsingPath) + ";" + source_),
              ReadValue(HKEY_CURRENT_USER, User(ide, "\\Library"), "Browsing Path"));
    const std::string base = HelpBase(ide);
    if (Delphi4(ide)) {
      // Contents and index in one file, which has no line holding "INDEX".
      EXPECT_EQ(
          std::string(":Index Quorvane Help =qvn.hlp\r\n") + kContents + ":Include qvn.toc\r\n",
          ReadFile(base + ".cnt"));
      EXPECT_EQ(std::string(kLinks) + ":Link qvn.hlp\r\n", ReadFile(base + ".cfg"));
    } else {
      EXPECT_EQ(std::string(kContents) + ":Include qvn.toc\r\n", ReadFile(base + ".ohc"));
      EXPECT_EQ(std::string(kIndex) + ":Index Quorvane Help =qvn.hlp\r\n", ReadFile(base + ".ohi"));
      EXPECT_EQ(std::string(kLinks) + ":Link qvn.hlp\r\n", ReadFile(base + ".ohl"));
    }
    EXPECT_FALSE(FileExists(base + ".gid"));
  }

  // The product's contents file holds each of these lines once, right below
  // its title, in any order, and the rest of its lines as they were.
  void ExpectProductLines(const std::vector<const Ide*>& ides) {
    std::vector<std::string> lines = Lines(ReadFile(help_ + "\\qvn.cnt"));
    ASSERT_GE(lines.size(), 2 + ides.size());
    std::vector<std::string> added(lines.begin() + 2, lines.begin() + 2 + ides.size());
    std::vector<std::string> expected;
    for (const Ide* ide : ides) expected.push_back(ProductLine(*ide));
    std::sort(added.begin(), added.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, added);
    lines.erase(lines.begin() + 2, lines.begin() + 2 + ides.size());
    EXPECT_TRUE(Lines(product_) == lines) << "the product's own lines changed";
  }

  std::string lib_, source_, help_, product_;
};

TEST_F(ConcurrencyE2ETest, FiveInstallsAtOnceThenFiveUninstallsAtOnceKeepEveryEdit) {
  const StateSnapshot before = SnapshotState();
  std::vector<std::string> installs, uninstalls;
  std::vector<const Ide*> all;
  for (const Ide& ide : kIdes) {
    installs.push_back(InstallLine(ide));
    uninstalls.push_back(UninstallLine(ide));
    all.push_back(&ide);
  }

  ExpectAllEnded(RunAtOnce(ToolPath(), installs));
  for (const Ide& ide : kIdes) ExpectInstalled(ide);
  ExpectProductLines(all);
  for (const char* name : {"qvn.hlp", "qvn.cnt", "qvn.toc"})
    EXPECT_EQ(Sz(help_), ReadValue(HKEY_LOCAL_MACHINE, kWinHelpKey, name)) << name;
  const std::string product_installed = ReadFile(help_ + "\\qvn.cnt");

  ExpectAllEnded(RunAtOnce(ToolPath(), uninstalls));
  // As before, but for the product's palette pages, the ".gid" files that
  // the install deleted and the product's contents file, which keeps its
  // lines.
  StateSnapshot expected = before;
  for (const Ide& ide : kIdes) {
    auto& palette = expected.user_borland.keys[std::string(ide.key) + "\\Palette"];
    palette.erase(std::remove_if(palette.begin(), palette.end(),
                                 [](const auto& v) { return v.first == "Quorvane"; }),
                  palette.end());
    expected.scratch.erase(std::string("IDE\\") + ide.help + "\\Help\\" + ide.help + ".gid");
  }
  expected.scratch["Quorvane\\Help\\qvn.cnt"].bytes = product_installed;
  const StateSnapshot after = SnapshotState();
  EXPECT_EQ(expected.user_borland, after.user_borland);
  EXPECT_EQ(expected.machine_borland, after.machine_borland);
  EXPECT_EQ(expected.win_help, after.win_help);
  EXPECT_EQ(Contents(expected.scratch), Contents(after.scratch));
}

TEST_F(ConcurrencyE2ETest, TwoInstallsOfOneTargetAtOnceRegisterItOnce) {
  const Ide& d5 = kIdes[1];
  for (int i = 0; i < kOtherPackageCount; ++i)
    PutString(HKEY_CURRENT_USER, User(d5, "\\Known Packages"),
              kOtherPackages + std::to_string(i) + ".bpl", "Other Components");
  ExpectAllEnded(RunAtOnce(ToolPath(), {InstallLine(d5), InstallLine(d5)}));
  ExpectInstalled(d5);
  ExpectProductLines({&d5});
}

// The lock as a run makes it: owned by Administrators, every right to the
// system account and Administrators and nothing to anybody else; a user's
// lock lets its user wait on it as well.
const char kLockSddl[] = "O:BAD:(A;;0x1f0001;;;SY)(A;;0x1f0001;;;BA)";
std::string UserEntry(const std::string& sid) { return "(A;;0x120001;;;" + sid + ")"; }
// The lock of the user the tool runs as, the same as this program's.
std::string UserRunMutex() { return std::string(kRunMutex) + "." + toolkit::ProcessUserSid(); }

// The mutex held by the test in a scope, made with a run's descriptor.
class HeldMutex : public NamedObject {
 public:
  explicit HeldMutex(const std::string& name = kRunMutex, const std::string& sddl = kLockSddl)
      : NamedObject(name, sddl, Kind::kHeldMutex) {}
  bool ok() const { return made(); }
};

TEST_F(ConcurrencyE2ETest, ARunWaitsWhileAnotherHoldsTheMachine) {
  const Ide& d5 = kIdes[1];
  const StateSnapshot before = SnapshotState();
  HeldMutex held;
  ASSERT_TRUE(held.ok());
  ChildProcess tool(ToolPath(), InstallLine(d5));
  tool.Resume();
  EXPECT_FALSE(tool.Wait(2000)) << "the run did not wait";
  EXPECT_TRUE(SameState(before, SnapshotState()));

  held.Release();
  ASSERT_TRUE(tool.Wait(toolkit::kRunTimeoutMs));
  EXPECT_EQ(0u, tool.exit_code());
  ExpectInstalled(d5);
  ExpectProductLines({&d5});
}

// The locks that runs of other kinds make: the system account's run (under
// Windows Installer) with that account's default descriptor, which gives
// Administrators only read and wait, so that an administrator's run cannot
// make the lock and opens it; an elevated run of this user, and his own
// unelevated one, which owns his lock itself. Each is waited for.
TEST_F(ConcurrencyE2ETest, ARunWaitsForTheLockThatARunOfAnotherKindHolds) {
  const Ide& d5 = kIdes[1];
  const std::string user = toolkit::ProcessUserSid();
  const struct Case {
    const char* what;
    std::string name, sddl;
  } cases[] = {
      {"the system account's run", kRunMutex, "O:SYD:(A;;GA;;;SY)(A;;GRGX;;;BA)"},
      {"an elevated run of this user", UserRunMutex(), kLockSddl + UserEntry(user)},
      {"an unelevated run of this user", UserRunMutex(),
       "O:" + user + "D:(A;;0x1f0001;;;SY)(A;;0x1f0001;;;BA)" + UserEntry(user)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // each from the machine as it was
    const StateSnapshot before = SnapshotState();
    HeldMutex held(c.name, c.sddl);
    ASSERT_TRUE(held.ok());
    ChildProcess tool(ToolPath(), InstallLine(d5));
    tool.Resume();
    EXPECT_FALSE(tool.Wait(2000)) << "the run did not wait";
    EXPECT_TRUE(SameState(before, SnapshotState()));

    held.Release();
    ASSERT_TRUE(tool.Wait(toolkit::kRunTimeoutMs));
    ExpectInstalled(d5);
    ExpectProductLines({&d5});
  }
}

// A lock's name that a user (or anybody) took first, with an object that
// he holds: no run waits for it (a mutex that a user owns would hold every
// run up for as long as he liked); each does its whole work at once, and
// says so in the debugger output and the change log.
TEST_F(ConcurrencyE2ETest, ALockNameThatSomebodyElseTookHoldsNoRunUp) {
  const Ide& d5 = kIdes[1];
  const std::string other = "S-1-5-21-1-2-3-1001";
  const std::string log = Scratch("qvn.log");
  const struct Case {
    const char* what;
    std::string name, sddl;
    NamedObject::Kind kind;
    std::string warning;
  } cases[] = {
      {"an event", kRunMutex, "O:BAD:(A;;GA;;;WD)", NamedObject::Kind::kEvent,
       "not waiting for the run lock: its name " + std::string(kRunMutex) +
           " is taken by an object that is not a mutex; going on without it"},
      // Wine lets a process make an object with any owner it names; on
      // Windows a user can make himself its owner, nobody else.
      {"another user's mutex", kRunMutex, "O:" + other + "D:NO_ACCESS_CONTROL",
       NamedObject::Kind::kHeldMutex,
       "not waiting for the run lock: its name " + std::string(kRunMutex) +
           " is taken by a mutex owned by " + other + "; going on without it"},
      {"another user's mutex under this user's name", UserRunMutex(),
       "O:" + other + "D:NO_ACCESS_CONTROL", NamedObject::Kind::kHeldMutex,
       "not waiting for this user's run lock: its name " + UserRunMutex() +
           " is taken by a mutex owned by " + other + "; going on without it"},
      {"a mutex that everybody may hold", kRunMutex, "O:BAD:(A;;GA;;;BA)(A;;GA;;;WD)",
       NamedObject::Kind::kHeldMutex,
       "not waiting for the run lock: its name " + std::string(kRunMutex) +
           " is taken by a mutex that S-1-1-0 may hold; going on without it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // each from the machine as it was
    const NamedObject taken(c.name, c.sddl, c.kind);
    ASSERT_TRUE(taken.made());
    ToolRun run;
    {
      toolkit::ScopedEnvironment log_variable("QVNSETUP_LOG", log);
      // Within the harness's bound for a run, far below the 5 minutes of a
      // wait for a run that holds the lock.
      run = RunTool(std::string(d5.code) + " " + lib_ + " " + help_);
    }
    EXPECT_EQ("qvnSetup: " + c.warning, run.debug_output);
    ExpectInstalled(d5);
    ExpectProductLines({&d5});
    const std::vector<toolkit::LogBlock> blocks = toolkit::ParseLog(ReadFile(log));
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(std::vector<std::string>({c.warning}), blocks[0].warnings);
    EXPECT_FALSE(blocks[0].changes.empty());
  }
}

// The thread that takes the mutex and ends without letting it go, as a run
// that was killed leaves it.
DWORD WINAPI TakeAndEnd(void* mutex) {
  WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
  return 0;
}

TEST_F(ConcurrencyE2ETest, ARunTakesOverFromOneThatWasKilled) {
  const Ide& d5 = kIdes[1];
  const NamedObject mutex(kRunMutex, kLockSddl, NamedObject::Kind::kFreeMutex);
  ASSERT_TRUE(mutex.made());
  const ScopedHandle thread(CreateThread(nullptr, 0, TakeAndEnd, mutex.get(), 0, nullptr));
  ASSERT_TRUE(thread.valid());
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.get(), 10000));

  const ToolRun run = RunTool(std::string(d5.code) + " " + lib_ + " " + help_);
  EXPECT_EQ(0u, run.exit_code);
  EXPECT_EQ("", run.debug_output);
  ExpectInstalled(d5);
  ExpectProductLines({&d5});
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
