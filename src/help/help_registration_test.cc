#include "help/help_registration.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "ide/run_state.h"
#include "testing/sddl.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

const char kHelpKey[] = "Software\\Microsoft\\Windows\\Help";
const char kHelpDir[] = "C:\\Comp\\Quorvane\\Help";
const char kProductCnt[] = "C:\\Comp\\Quorvane\\Help\\qvn.cnt";
const char kProductCntBytes[] = ":Base qvn.hlp\r\n:Title Quorvane\r\n1 Quorvane\r\n";

// Records, for every file access, whether a registry key was open then.
class WatchedFileSystem : public VirtualFileSystem {
 public:
  explicit WatchedFileSystem(MemoryRegistry& registry) : registry_(registry) {}
  Win32Error ReadWholeFile(const std::string& path, std::string* contents) override {
    keys_open_during_file_access += registry_.open_keys();
    reads.push_back(path);
    if (before_access) before_access(path);
    return VirtualFileSystem::ReadWholeFile(path, contents);
  }
  Win32Error DeleteFile(const std::string& path) override {
    keys_open_during_file_access += registry_.open_keys();
    deletes.push_back(path);
    if (before_access) before_access(path);
    return VirtualFileSystem::DeleteFile(path);
  }

  std::vector<std::string> reads, deletes;
  // Runs before each read and deletion, with its path.
  std::function<void(const std::string& path)> before_access;
  int keys_open_during_file_access = 0;

 private:
  MemoryRegistry& registry_;
};

class RegisterHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry_.CreateKey(RootKey::kLocalMachine, kHelpKey);
    files_.WatchIdentity(&system_.acting_as_user);
    registry_.WatchIdentity(&system_.acting_as_user);
  }

  void Install(uint8_t index) { Run(index, "qvnSetup.exe X C:\\Lib C:\\Comp\\Quorvane\\Help"); }
  void Uninstall(uint8_t index) { Run(index, "qvnSetup.exe X"); }
  void Run(uint8_t index, const std::string& command_line) {
    system_.command_line = command_line;
    SetRunState(system_, index);
    files_.reads.clear();
    files_.deletes.clear();
    RegisterHelp(platform_, TrustPolicy::ForTarget(platform_.rights));
    EXPECT_EQ(0, registry_.open_keys());
  }

  void AddD5() {
    registry_.PutString(RootKey::kLocalMachine, kHelpKey, "delphi5.hlp", "C:\\D5\\Help");
    files_.Create("C:\\D5\\Help\\delphi5.ohc", ":Include bde.toc\r\n:Include vcl.toc\r\n");
    files_.Create("C:\\D5\\Help\\delphi5.ohi", ":Index VCL =vcl.hlp\r\n:Link x\r\n");
    files_.Create("C:\\D5\\Help\\delphi5.ohl", ":Link vcl.hlp\r\n");
    files_.Create("C:\\D5\\Help\\delphi5.gid", "gid");
    files_.Create(kProductCnt, kProductCntBytes);
  }
  void AddD4() {
    registry_.PutString(RootKey::kLocalMachine, kHelpKey, "delphi4.hlp", "C:\\D4\\Help");
    files_.Create("C:\\D4\\Help\\delphi4.cnt", ":Base delphi4.hlp\r\n:Index VCL =vcl.hlp\r\n");
    files_.Create("C:\\D4\\Help\\delphi4.cfg", ":Link vcl.hlp\r\n");
    files_.Create("C:\\D4\\Help\\delphi4.gid", "gid");
    files_.Create(kProductCnt, kProductCntBytes);
  }
  std::string Bytes(const std::string& path) {
    const VirtualFileSystem::File* file = files_.Find(path);
    return file ? file->contents : "<missing>";
  }
  std::string Value(const std::string& name) {
    const MemoryRegistry::Value* value = registry_.Get(RootKey::kLocalMachine, kHelpKey, name);
    return value ? value->data : "<missing>";
  }
  int Writes(const std::string& path) { return files_.Find(path)->writes; }

  MemoryRegistry registry_;
  WatchedFileSystem files_{registry_};
  TestLocale locale_;
  TestSystem system_;
  DebuggerWarnings warnings_{system_};
  FakeModuleLoader modules_;
  Platform platform_{registry_, files_,  locale_,   system_, system_,
                     system_,   system_, warnings_, modules_};
};

TEST_F(RegisterHelpTest, Delphi5InstallThenUninstall) {
  AddD5();
  const std::string ohc = Bytes("C:\\D5\\Help\\delphi5.ohc"),
                    ohi = Bytes("C:\\D5\\Help\\delphi5.ohi"),
                    ohl = Bytes("C:\\D5\\Help\\delphi5.ohl");
  Install(1);
  const std::string dir_sz = std::string(kHelpDir) + '\0';
  for (const char* name : {"qvn.hlp", "qvn.cnt", "qvn.toc"}) EXPECT_EQ(dir_sz, Value(name));
  EXPECT_EQ(":Include bde.toc\r\n:Include vcl.toc\r\n:Include qvn.toc\r\n",
            Bytes("C:\\D5\\Help\\delphi5.ohc"));
  EXPECT_EQ(":Index VCL =vcl.hlp\r\n:Index Quorvane Help =qvn.hlp\r\n:Link x\r\n",
            Bytes("C:\\D5\\Help\\delphi5.ohi"));
  EXPECT_EQ(":Link vcl.hlp\r\n:Link qvn.hlp\r\n", Bytes("C:\\D5\\Help\\delphi5.ohl"));
  EXPECT_FALSE(files_.Exists("C:\\D5\\Help\\delphi5.gid"));
  EXPECT_EQ(":Base qvn.hlp\r\n:Title Quorvane\r\n:INCLUDE delphi5.ohl\r\n1 Quorvane\r\n",
            Bytes(kProductCnt));
  EXPECT_EQ(std::vector<std::string>({"C:\\D5\\Help\\delphi5.ohc", "C:\\D5\\Help\\delphi5.ohi",
                                      "C:\\D5\\Help\\delphi5.ohl", kProductCnt}),
            files_.reads);
  EXPECT_EQ(0, files_.keys_open_during_file_access);

  const std::string product = Bytes(kProductCnt);
  files_.Create("C:\\D5\\Help\\delphi5.gid", "gid");
  Uninstall(1);
  for (const char* name : {"qvn.hlp", "qvn.cnt", "qvn.toc"}) EXPECT_EQ("<missing>", Value(name));
  EXPECT_EQ(std::string("C:\\D5\\Help") + '\0', Value("delphi5.hlp"));
  EXPECT_EQ(ohc, Bytes("C:\\D5\\Help\\delphi5.ohc"));
  EXPECT_EQ(ohi, Bytes("C:\\D5\\Help\\delphi5.ohi"));
  EXPECT_EQ(ohl, Bytes("C:\\D5\\Help\\delphi5.ohl"));
  EXPECT_FALSE(files_.Exists("C:\\D5\\Help\\delphi5.gid"));
  EXPECT_EQ(product, Bytes(kProductCnt));  // the product's line stays
  EXPECT_EQ(3u, files_.reads.size());
  EXPECT_EQ(0, files_.keys_open_during_file_access);
}

TEST_F(RegisterHelpTest, Delphi4UsesOneCntFileAndTheFullCfgPath) {
  AddD4();
  Install(0);
  // No line holds "INCLUDE": the contents line goes to the top.
  EXPECT_EQ(
      ":Include qvn.toc\r\n:Base delphi4.hlp\r\n:Index VCL =vcl.hlp\r\n"
      ":Index Quorvane Help =qvn.hlp\r\n",
      Bytes("C:\\D4\\Help\\delphi4.cnt"));
  EXPECT_EQ(2, Writes("C:\\D4\\Help\\delphi4.cnt"));  // read twice, written after each edit
  EXPECT_EQ(":Link vcl.hlp\r\n:Link qvn.hlp\r\n", Bytes("C:\\D4\\Help\\delphi4.cfg"));
  EXPECT_FALSE(files_.Exists("C:\\D4\\Help\\delphi4.gid"));
  EXPECT_EQ(
      ":Base qvn.hlp\r\n:Title Quorvane\r\n:INCLUDE C:\\D4\\Help\\delphi4.cfg\r\n1 Quorvane\r\n",
      Bytes(kProductCnt));

  Uninstall(0);
  EXPECT_EQ(":Base delphi4.hlp\r\n:Index VCL =vcl.hlp\r\n", Bytes("C:\\D4\\Help\\delphi4.cnt"));
  EXPECT_EQ(":Link vcl.hlp\r\n", Bytes("C:\\D4\\Help\\delphi4.cfg"));
}

TEST_F(RegisterHelpTest, SecondInstallRewritesNothingAndKeepsTheGid) {
  AddD5();
  Install(1);
  files_.Create("C:\\D5\\Help\\delphi5.gid", "gid");
  const std::map<std::string, VirtualFileSystem::File> before = files_.files();
  Install(1);
  for (const auto& [path, file] : before) {
    ASSERT_TRUE(files_.Exists(path)) << path;
    EXPECT_EQ(file.contents, Bytes(path)) << path;
    EXPECT_EQ(file.writes, Writes(path)) << path;
  }
  EXPECT_TRUE(files_.deletes.empty());
}

TEST_F(RegisterHelpTest, UninstallFindingNoLinesKeepsTheGid) {
  AddD5();
  Uninstall(1);
  EXPECT_TRUE(files_.Exists("C:\\D5\\Help\\delphi5.gid"));
  EXPECT_TRUE(files_.deletes.empty());
  EXPECT_EQ(0, Writes("C:\\D5\\Help\\delphi5.ohc"));
}

TEST_F(RegisterHelpTest, NoKeyOrNoFullAccessTouchesNothing) {
  AddD5();
  registry_.DenyFullAccess(RootKey::kLocalMachine, kHelpKey);
  Install(1);
  EXPECT_EQ("<missing>", Value("qvn.hlp"));
  EXPECT_TRUE(files_.reads.empty());

  MemoryRegistry empty;
  Platform no_key{empty, files_, locale_, system_, system_, system_, system_, warnings_, modules_};
  system_.command_line = "qvnSetup.exe D5";
  SetRunState(system_, 1);
  RegisterHelp(no_key, TrustPolicy::ForTarget(no_key.rights));
  EXPECT_FALSE(empty.KeyExists(RootKey::kLocalMachine, kHelpKey));
  EXPECT_TRUE(files_.reads.empty());
}

TEST_F(RegisterHelpTest, UnregisteredIdeHelpStillGetsTheValues) {
  AddD5();
  registry_.PutString(RootKey::kLocalMachine, kHelpKey, "delphi5.hlp", "");
  Install(1);
  EXPECT_EQ(std::string(kHelpDir) + '\0', Value("qvn.toc"));
  Install(2);  // no delphi6.hlp value at all
  EXPECT_TRUE(files_.reads.empty());
  EXPECT_TRUE(files_.deletes.empty());
  Uninstall(3);  // deleting values that are gone is no error
  EXPECT_EQ("<missing>", Value("qvn.hlp"));
}

TEST_F(RegisterHelpTest, IdeValueOfAnotherTypeEndsTheStep) {
  AddD5();
  registry_.Put(RootKey::kLocalMachine, kHelpKey, "delphi5.hlp", kRegDword, "\1\0\0\0");
  EXPECT_THROW(Install(1), ERegistryException);
  EXPECT_EQ(0, registry_.open_keys());
  EXPECT_EQ(std::string(kHelpDir) + '\0', Value("qvn.toc"));  // written before stay
  EXPECT_TRUE(files_.reads.empty());
}

TEST_F(RegisterHelpTest, FailingValueWriteEndsTheStep) {
  AddD5();
  registry_.FailWrites(RootKey::kLocalMachine, kHelpKey);
  EXPECT_THROW(Install(1), ERegistryException);
  EXPECT_EQ(0, registry_.open_keys());
  EXPECT_TRUE(files_.reads.empty());
}

// The edit before the failure stays, and so the index it made stale is gone.
TEST_F(RegisterHelpTest, FailureMidWayKeepsEarlierEditsWithoutTheirGid) {
  AddD5();
  files_.files().erase("C:\\D5\\Help\\delphi5.ohi");
  try {
    Install(1);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ("Cannot open file C:\\D5\\Help\\delphi5.ohi", e.Message());
  }
  EXPECT_EQ(1, Writes("C:\\D5\\Help\\delphi5.ohc"));
  EXPECT_EQ(0, Writes("C:\\D5\\Help\\delphi5.ohl"));
  EXPECT_FALSE(files_.Exists("C:\\D5\\Help\\delphi5.gid"));
  EXPECT_EQ(kProductCntBytes, Bytes(kProductCnt));
}

// The IDE's own file is no user's: one too long to hold in memory, or one
// that memory runs out for, ends the step as any unreadable file does,
// with the file named and the reason's code.
TEST_F(RegisterHelpTest, AnIdeFileThatMemoryCannotHoldEndsTheStepAsUnreadable) {
  const char kOhi[] = "C:\\D5\\Help\\delphi5.ohi";
  const std::function<void(WatchedFileSystem&)> faults[] = {
      [&](WatchedFileSystem& f) { f.CreateSparse(kOhi, uint64_t{3} << 30); },
      [&](WatchedFileSystem& f) { f.ThrowOn("read", kOhi, [] { throw std::bad_alloc(); }); },
  };
  for (const auto& fault : faults) {
    AddD5();
    fault(files_);
    try {
      Install(1);
      ADD_FAILURE();
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string("Cannot open file ") + kOhi, e.Message());
      EXPECT_EQ(kErrorNotEnoughMemory, e.Error());
    }
    EXPECT_EQ(kProductCntBytes, Bytes(kProductCnt));
    files_.Heal();
  }
}

// Before the first edit is renamed into place the ".gid" is gone, and it
// stays gone when that rename fails: a run ended at any point leaves no
// index older than the files it covers. A failure before the new file is
// complete leaves it.
TEST_F(RegisterHelpTest, TheGidGoesAfterTheFlushAndBeforeTheRename) {
  AddD5();
  files_.FailReplace("C:\\D5\\Help\\delphi5.ohc");
  EXPECT_THROW(Install(1), EFCreateError);
  EXPECT_EQ(0, Writes("C:\\D5\\Help\\delphi5.ohc"));
  EXPECT_FALSE(files_.Exists("C:\\D5\\Help\\delphi5.gid"));
}

TEST_F(RegisterHelpTest, AFailedFlushKeepsTheGid) {
  AddD5();
  files_.FailFlush();
  EXPECT_THROW(Install(1), EWriteError);
  EXPECT_EQ(0, Writes("C:\\D5\\Help\\delphi5.ohc"));
  EXPECT_TRUE(files_.Exists("C:\\D5\\Help\\delphi5.gid"));
}

TEST_F(RegisterHelpTest, ProductContentsFileFailsLast) {
  AddD5();
  files_.files().erase(kProductCnt);
  EXPECT_THROW(Install(1), EFOpenError);
  EXPECT_EQ(1, Writes("C:\\D5\\Help\\delphi5.ohl"));
  EXPECT_FALSE(files_.Exists("C:\\D5\\Help\\delphi5.gid"));
  EXPECT_FALSE(files_.Exists(kProductCnt));
}

TEST(VirtualStoreCopyOfTest, IsThePathWithoutItsDriveInTheUsersVirtualStore) {
  TestPlatform test;
  test.system.user_profile = "C:\\Users\\Ann";
  // The environment is the caller's: it names no folder of the user's.
  test.system.environment["LOCALAPPDATA"] = "C:\\Elsewhere";
  test.system.environment["SystemDrive"] = "D:";
  // Windows keeps the copies by the long names: an IDE whose help folder
  // is written in 8.3 names has them where the long one has.
  test.files.MakeDirectory("C:\\Program Files\\Borland\\Delphi5\\Help");
  test.files.AddShortName("C:\\PROGRA~1", "C:\\Program Files");
  test.files.AddShortName("C:\\Program Files\\BORLAND~1", "C:\\Program Files\\Borland");
  const char kCopy[] =
      "C:\\Users\\Ann\\AppData\\Local\\VirtualStore\\Program "
      "Files\\Borland\\Delphi5\\Help\\delphi5";
  const struct {
    const char* path;
    const char* copy;
  } cases[] = {
      {"C:\\Program Files\\Borland\\Delphi5\\Help\\delphi5", kCopy},
      {"C:\\PROGRA~1\\Borland\\Delphi5\\Help\\delphi5", kCopy},
      {"c:\\progra~1\\BORLAND~1\\Delphi5\\Help\\delphi5", kCopy},
      // A folder that is not there has no long form, and no file either.
      {"C:\\PROGRA~2\\Help\\delphi5",
       "C:\\Users\\Ann\\AppData\\Local\\VirtualStore\\PROGRA~2\\Help\\delphi5"},
      // Only the system drive is virtualised, whatever the environment says.
      {"D:\\D5\\Help\\delphi5.ohc", ""},
      {"\\\\server\\share\\Help\\delphi5", ""},  // a share is not virtualised
      {"Help\\delphi5", ""},
      {"C:delphi5", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.copy,
              VirtualStoreCopyOf(test.platform(), TrustPolicy::ForTarget(test.system), c.path))
        << c.path;
  // A path without a "~" is long already: the disk is not asked.
  for (const auto& call : test.files.calls())
    EXPECT_NE(std::string::npos, call.path.find('~')) << call.what << " " << call.path;
  // Windows on D:, or no profile recorded for the user: no copy.
  test.system.system_drive = "D:";
  EXPECT_EQ("", VirtualStoreCopyOf(test.platform(), TrustPolicy::ForTarget(test.system),
                                   "C:\\D5\\Help\\delphi5"));
  EXPECT_EQ("C:\\Users\\Ann\\AppData\\Local\\VirtualStore\\D5\\Help\\delphi5",
            VirtualStoreCopyOf(test.platform(), TrustPolicy::ForTarget(test.system),
                               "d:\\D5\\Help\\delphi5"));
  test.system.system_drive.clear();
  EXPECT_EQ("", VirtualStoreCopyOf(test.platform(), TrustPolicy::ForTarget(test.system),
                                   "C:\\D5\\Help\\delphi5"));
  test.system.system_drive = "C:";
  test.system.user_profile.clear();
  EXPECT_EQ("", VirtualStoreCopyOf(test.platform(), TrustPolicy::ForTarget(test.system),
                                   "C:\\D5\\Help\\delphi5"));
}

class VirtualStoreTest : public RegisterHelpTest {
 protected:
  void SetUp() override {
    RegisterHelpTest::SetUp();
    system_.user_profile = "C:\\Users\\Ann";
    AddD5();
  }
  static std::string Copy(const std::string& extension) { return std::string(kStore) + extension; }
  static constexpr char kStoreHelp[] = "C:\\Users\\Ann\\AppData\\Local\\VirtualStore\\D5\\Help\\";
  static constexpr char kStore[] =
      "C:\\Users\\Ann\\AppData\\Local\\VirtualStore\\D5\\Help\\delphi5";
};

// The IDE's own help set-up dialog, run without elevation, saved the
// contents and link files, and Windows Help rebuilt its index: the user's
// IDE reads those copies, so they get the lines too, and lose them again.
TEST_F(VirtualStoreTest, TheUsersCopiesAreEditedLikeTheFiles) {
  files_.Create(Copy(".ohc"), ":Include bde.toc\r\n:Include user.toc\r\n");
  files_.Create(Copy(".ohl"), ":Link vcl.hlp\r\n:Link user.hlp\r\n");
  files_.Create(Copy(".gid"), "gid");
  Install(1);
  EXPECT_EQ(":Include bde.toc\r\n:Include user.toc\r\n:Include qvn.toc\r\n", Bytes(Copy(".ohc")));
  EXPECT_EQ(":Link vcl.hlp\r\n:Link user.hlp\r\n:Link qvn.hlp\r\n", Bytes(Copy(".ohl")));
  EXPECT_FALSE(files_.Exists(Copy(".ohi")));  // never made
  EXPECT_FALSE(files_.Exists(Copy(".gid")));
  EXPECT_EQ(":Link vcl.hlp\r\n:Link qvn.hlp\r\n", Bytes("C:\\D5\\Help\\delphi5.ohl"));
  // The product's own file last, after the copies.
  EXPECT_EQ(kProductCnt, files_.reads.back());
  EXPECT_EQ(":Base qvn.hlp\r\n:Title Quorvane\r\n:INCLUDE delphi5.ohl\r\n1 Quorvane\r\n",
            Bytes(kProductCnt));

  files_.Create(Copy(".gid"), "gid");
  Uninstall(1);
  EXPECT_EQ(":Include bde.toc\r\n:Include user.toc\r\n", Bytes(Copy(".ohc")));
  EXPECT_EQ(":Link vcl.hlp\r\n:Link user.hlp\r\n", Bytes(Copy(".ohl")));
  EXPECT_FALSE(files_.Exists(Copy(".ohi")));
  EXPECT_FALSE(files_.Exists(Copy(".gid")));
  EXPECT_EQ(":Link vcl.hlp\r\n", Bytes("C:\\D5\\Help\\delphi5.ohl"));
}

TEST_F(VirtualStoreTest, TheCopiedGidGoesWhenAFileTheUserSeesChanged) {
  // Only Windows Help's index was virtualised: the IDE reads the real
  // files, which change, so the index it reads is stale.
  files_.Create(Copy(".gid"), "gid");
  Install(1);
  EXPECT_FALSE(files_.Exists(Copy(".gid")));
  EXPECT_FALSE(files_.Exists(Copy(".ohc")));
  // Nothing changes the second time: both indexes stay.
  files_.Create(Copy(".gid"), "gid");
  files_.Create("C:\\D5\\Help\\delphi5.gid", "gid");
  Install(1);
  EXPECT_TRUE(files_.Exists(Copy(".gid")));
  EXPECT_TRUE(files_.Exists("C:\\D5\\Help\\delphi5.gid"));
  // A copy that hides the one real file that changes keeps its index only
  // when the copy itself does not change.
  files_.Create(Copy(".ohc"), ":Include qvn.toc\r\n");
  files_.Create(Copy(".ohi"), ":Index Quorvane Help =qvn.hlp\r\n");
  files_.Create(Copy(".ohl"), ":Link qvn.hlp\r\n");
  files_.Create("C:\\D5\\Help\\delphi5.ohl", ":Link vcl.hlp\r\n");
  Install(1);
  EXPECT_FALSE(files_.Exists("C:\\D5\\Help\\delphi5.gid"));
  EXPECT_TRUE(files_.Exists(Copy(".gid")));
}

// Each index goes right before a rename that makes it stale: the IDE's
// before every rename of a real file, the copies' before a copy's rename
// and before that of a real file that no copy hides.
TEST_F(VirtualStoreTest, EachGidGoesBeforeTheRenamesThatMakeItStale) {
  files_.Create(Copy(".ohc"), ":Include bde.toc\r\n");
  files_.Create(Copy(".gid"), "gid");
  Install(1);
  std::vector<std::string> order;
  for (const auto& call : files_.calls())
    if (call.what == "delete" || call.what == "replace")
      order.push_back(call.what + " " + call.path);
  const std::string ide = "C:\\D5\\Help\\delphi5";
  EXPECT_EQ(
      std::vector<std::string>(
          {"delete " + ide + ".gid", "replace " + ide + ".ohc",  // hidden by its copy
           "delete " + ide + ".gid", "delete " + Copy(".gid"), "replace " + ide + ".ohi",
           "delete " + ide + ".gid", "delete " + Copy(".gid"), "replace " + ide + ".ohl",
           "delete " + Copy(".gid"), "replace " + Copy(".ohc"),
           "delete C:\\Comp\\Quorvane\\Help\\qvn.gid",
           "delete C:\\Users\\Ann\\AppData\\Local\\VirtualStore\\Comp\\Quorvane\\Help\\qvn.gid",
           "replace " + std::string(kProductCnt)}),
      order);
}

TEST_F(VirtualStoreTest, WithoutAProfileNoCopyIsLookedFor) {
  system_.user_profile.clear();
  files_.Create(Copy(".ohc"), ":Include bde.toc\r\n");
  Install(1);
  EXPECT_EQ(":Include bde.toc\r\n", Bytes(Copy(".ohc")));
  EXPECT_EQ(0, Writes(Copy(".ohc")));
}

// The copies are the user's own: one that cannot be edited, however it
// fails (his IDE holds it open, a link he planted is refused, his rights
// or the disk refuse the read, it is too long to hold in memory, memory
// runs out, no temporary file can be made, the rename fails), is named in
// one warning and left as it is, and so is every copy when looking for
// them fails; the run goes on to the product's file and the later IDEs.
TEST_F(VirtualStoreTest, ACopyThatCannotBeEditedIsLeftAndTheRunGoesOn) {
  const std::string ohi = ":Index VCL =vcl.hlp\r\n";
  const std::string kept = "; the VirtualStore copy stays as it is";
  const std::string cannot_open = "qvnSetup: Cannot open file " + Copy(".ohi") + kept;
  const std::string cannot_create = "qvnSetup: Cannot create file " + Copy(".ohi") + kept;
  const auto out_of_memory = [] { throw std::bad_alloc(); };
  const auto too_long = [] { throw std::length_error("basic_string::_M_replace_aux"); };
  const struct {
    const char* what;
    std::function<void(WatchedFileSystem& files)> plant;
    std::string message;
  } cases[] = {
      {"held open", [](WatchedFileSystem& f) { f.HoldOpen(Copy(".ohi"), true); }, cannot_open},
      {"a symbolic link",
       [](WatchedFileSystem& f) { f.files()[Copy(".ohi")].reparse_point = true; }, cannot_open},
      {"a second name", [](WatchedFileSystem& f) { f.files()[Copy(".ohi")].links = 2; },
       cannot_open},
      {"the open denied",
       [](WatchedFileSystem& f) { f.FailRead(Copy(".ohi"), kErrorAccessDenied); }, cannot_open},
      {"the read failing", [](WatchedFileSystem& f) { f.FailRead(Copy(".ohi"), 30); }, cannot_open},
      {"a sparse file of 3 GiB",
       [](WatchedFileSystem& f) { f.CreateSparse(Copy(".ohi"), uint64_t{3} << 30); }, cannot_open},
      {"one byte longer than a file that is read",
       [](WatchedFileSystem& f) { f.CreateSparse(Copy(".ohi"), kLongestReadableFile + 1); },
       cannot_open},
      {"memory running out in the read",
       [&](WatchedFileSystem& f) { f.ThrowOn("read", Copy(".ohi"), out_of_memory); }, cannot_open},
      {"a length error in the read",
       [&](WatchedFileSystem& f) { f.ThrowOn("read", Copy(".ohi"), too_long); }, cannot_open},
      {"no temporary file can be made", [](WatchedFileSystem& f) { f.FailCreateIn(kStoreHelp); },
       cannot_create},
      {"every temporary name held open by another program",
       [](WatchedFileSystem& f) {
         for (char letter = 'a'; letter < 'a' + kTempFileNames; ++letter) {
           const std::string name = std::string(kStoreHelp) + "~" + letter + "lphi5.ohi";
           f.Create(name, "");
           f.HoldOpen(name, true);
         }
       },
       cannot_create},
      {"the rename failing", [](WatchedFileSystem& f) { f.FailReplace(Copy(".ohi")); },
       cannot_create},
      {"memory running out in the rewrite",
       [&](WatchedFileSystem& f) { f.ThrowOn("temp", Copy(".ohi"), out_of_memory); },
       "qvnSetup: Cannot edit file " + Copy(".ohi") + " (std::bad_alloc)" + kept},
      {"memory running out while the copies are looked for",
       [&](WatchedFileSystem& f) { f.ThrowOn("attributes", Copy(".ohi"), out_of_memory); },
       "qvnSetup: the VirtualStore copies of C:\\D5\\Help\\delphi5 are left alone: "
       "std::bad_alloc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    files_.Create(Copy(".ohi"), ohi);
    files_.Create(Copy(".gid"), "gid");
    c.plant(files_);
    const VirtualFileSystem::File before = *files_.Find(Copy(".ohi"));
    system_.debug_output.clear();
    Install(1);
    const VirtualFileSystem::File& after = *files_.Find(Copy(".ohi"));
    EXPECT_EQ(before.contents, after.contents);
    EXPECT_EQ(before.sparse_size, after.sparse_size);
    EXPECT_EQ(before.writes, after.writes);
    EXPECT_EQ(std::vector<std::string>({c.message}), system_.debug_output);
    // No temporary file of the tool's is left beside it.
    for (const auto& [path, file] : files_.files()) {
      if (path.rfind(std::string(kStoreHelp) + "~", 0) == 0) {
        EXPECT_EQ("", file.contents) << path;
      }
    }
    EXPECT_EQ(0, files_.open_files());
    // The real files and the product's file are done all the same.
    EXPECT_EQ(":Index VCL =vcl.hlp\r\n:Index Quorvane Help =qvn.hlp\r\n:Link x\r\n",
              Bytes("C:\\D5\\Help\\delphi5.ohi"));
    EXPECT_EQ(":Link vcl.hlp\r\n:Link qvn.hlp\r\n", Bytes("C:\\D5\\Help\\delphi5.ohl"));
    EXPECT_EQ(":Base qvn.hlp\r\n:Title Quorvane\r\n:INCLUDE delphi5.ohl\r\n1 Quorvane\r\n",
              Bytes(kProductCnt));
    files_.Heal();
    files_.files().clear();
  }
}

// A folder link anywhere below the user's profile, VirtualStore itself
// included, leads the copies nowhere: nothing below it is read, written or
// deleted, and the real files get their lines.
TEST_F(VirtualStoreTest, AFolderLinkBelowTheProfileIsFollowedNowhere) {
  for (const char* link :
       {"C:\\Users\\Ann\\AppData\\Local\\VirtualStore",
        "C:\\Users\\Ann\\AppData\\Local\\VirtualStore\\D5\\Help", "C:\\Users\\Ann\\AppData"}) {
    VirtualFileSystem before = files_;
    files_.Create(Copy(".ohc"), ":Include bde.toc\r\n");
    files_.Create(Copy(".gid"), "gid");
    files_.MakeFolderLink(link);
    Install(1);
    EXPECT_EQ(":Include bde.toc\r\n", Bytes(Copy(".ohc"))) << link;
    EXPECT_TRUE(files_.Exists(Copy(".gid"))) << link;
    EXPECT_EQ(0, Writes(Copy(".ohc"))) << link;
    EXPECT_EQ(":Link vcl.hlp\r\n:Link qvn.hlp\r\n", Bytes("C:\\D5\\Help\\delphi5.ohl")) << link;
    SetUp();
    files_.files().clear();
    AddD5();
  }
}

// A .gid that is a link is not deleted: what would go is its target.
TEST_F(VirtualStoreTest, AGidThatIsALinkStays) {
  files_.Create(Copy(".gid"), "gid");
  files_.files()[Copy(".gid")].reparse_point = true;
  Install(1);
  EXPECT_TRUE(files_.Exists(Copy(".gid")));
  files_.files()[Copy(".gid")].reparse_point = false;
  files_.files()[Copy(".gid")].links = 2;
  files_.Create("C:\\D5\\Help\\delphi5.ohl", ":Link vcl.hlp\r\n");
  Install(1);
  EXPECT_TRUE(files_.Exists(Copy(".gid")));
}

// Who does what: below the user's profile every call is the user's, the
// IDE's and the product's folders that only administrators can change are
// the tool's own, and the registry is never reached as the user.
TEST_F(VirtualStoreTest, EveryCallBelowTheProfileActsAsTheUserAndNoOtherDoes) {
  files_.Create(Copy(".ohc"), ":Include bde.toc\r\n");
  files_.Create(Copy(".gid"), "gid");
  Install(1);
  Uninstall(1);
  int below_profile = 0;
  for (const auto& call : files_.calls()) {
    const bool user_path = call.path.rfind("C:\\Users\\Ann\\", 0) == 0;
    EXPECT_EQ(user_path, call.as_user) << call.what << " " << call.path;
    below_profile += user_path;
  }
  EXPECT_GT(below_profile, 8);
  EXPECT_EQ(0, registry_.opens_as_user());
  EXPECT_EQ(std::set<std::string>({"C:\\Users\\Ann"}), files_.refused_roots());
}

// Where no standard user's rights can be had, the copies are left alone
// rather than touched with the tool's own.
TEST_F(VirtualStoreTest, WithoutTheUsersRightsTheCopiesAreLeftAlone) {
  files_.Create(Copy(".ohc"), ":Include bde.toc\r\n");
  files_.Create(Copy(".gid"), "gid");
  system_.standard_user_error = 1314;
  Install(1);
  EXPECT_EQ(":Include bde.toc\r\n", Bytes(Copy(".ohc")));
  EXPECT_TRUE(files_.Exists(Copy(".gid")));
  for (const auto& call : files_.calls())
    EXPECT_NE(0u, call.path.rfind("C:\\Users\\", 0)) << call.what << " " << call.path;
  ASSERT_EQ(1u, system_.debug_output.size());
  EXPECT_EQ(0u, system_.debug_output[0].find("qvnSetup: the VirtualStore copies of "
                                             "C:\\D5\\Help\\delphi5 are left alone"));
  EXPECT_EQ(":Link vcl.hlp\r\n:Link qvn.hlp\r\n", Bytes("C:\\D5\\Help\\delphi5.ohl"));
}

// The IDE's and the product's folders: a standard user's rights where such
// a user can change the folder (an IDE in C:\D5, made below the drive's
// root), the tool's own where only administrators can.
TEST_F(RegisterHelpTest, FoldersAUserCanChangeAreTouchedWithHisRights) {
  AddD5();
  const struct {
    std::set<std::string> user_folders;
    bool ide_as_user, product_as_user;
  } cases[] = {
      {{}, false, false},
      {{"C:\\D5\\Help"}, true, false},
      {{kHelpDir}, false, true},
      {{"C:\\D5\\Help", kHelpDir}, true, true},
  };
  SecurityInfo administrators;
  administrators.owner = "S-1-5-32-544";
  for (const auto& c : cases) {
    for (const std::string folder : {"C:\\D5\\Help", kHelpDir})
      files_.SetFolderSecurity(
          folder, c.user_folders.count(folder) ? TestPlatform::UserOwnedFolder() : administrators);
    const size_t first = files_.calls().size();
    Install(1);
    Uninstall(1);
    for (size_t i = first; i < files_.calls().size(); ++i) {
      const auto& call = files_.calls()[i];
      const bool profile = call.path.rfind("C:\\Users\\", 0) == 0;
      // A file's path, or a folder's (held) without its backslash.
      const bool ide = (call.path + "\\").rfind("C:\\D5\\Help\\", 0) == 0;
      // Whose a folder is, is read with the run's own rights, which can
      // read what it judges; the machine's Windows Help folder is the
      // administrators'.
      const bool decision = call.what == "decide";
      const bool windows_help = (call.path + "\\").rfind("C:\\WINDOWS\\Help\\", 0) == 0;
      EXPECT_EQ(
          !decision && !windows_help && (profile || (ide ? c.ide_as_user : c.product_as_user)),
          call.as_user)
          << call.what << " " << call.path;
    }
    for (const std::string& folder : c.user_folders)
      EXPECT_EQ(1u, files_.refused_roots().count(folder)) << folder;
    EXPECT_EQ(0, registry_.opens_as_user());
  }
  EXPECT_EQ(":Link vcl.hlp\r\n", Bytes("C:\\D5\\Help\\delphi5.ohl"));
}

// Whose the IDE's help folder is, told by its descriptor, and whether the
// token of the kind of run has there the rights an edit takes, decide the
// rights the edits act with; wherever the folder is not the
// administrators', links in it are refused, also where the run acts with
// its own rights: a folder that grants Users (not Authenticated Users) its
// changes, in a run as the local system account, whose token has no Users,
// and a folder where users may only add entries.
TEST_F(RegisterHelpTest, WhoseTheIdesFolderIsDecidesTheRightsItIsEditedWith) {
  const char kUsersModify[] = "O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)";
  const char kMadeBelowTheRoot[] =
      "O:S-1-5-21-1-2-3-1001D:(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1301bf;;;AU)";
  const char kAddOnly[] = "O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x100006;;;BU)";
  const char kAdministrators[] = "O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
  const struct {
    const char* what;
    const char* descriptor;
    TokenModel token;
    bool as_user, links_refused;
  } cases[] = {
      {"made below the root, elevated", kMadeBelowTheRoot, ElevatedAdministratorRun(), true, true},
      {"made below the root, system", kMadeBelowTheRoot, LocalSystemRun(), true, true},
      {"Users modify, elevated", kUsersModify, ElevatedAdministratorRun(), true, true},
      {"Users modify, system", kUsersModify, LocalSystemRun(), false, true},
      {"Users modify, XP administrator", kUsersModify, XpAdministratorRun(), true, true},
      {"add-only, elevated", kAddOnly, ElevatedAdministratorRun(), false, true},
      {"administrators', system", kAdministrators, LocalSystemRun(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestPlatform test;
    test.registry.CreateKey(RootKey::kLocalMachine, kHelpKey);
    test.registry.PutString(RootKey::kLocalMachine, kHelpKey, "delphi5.hlp", "C:\\D5\\Help");
    test.files.Create("C:\\D5\\Help\\delphi5.ohl", ":Link vcl.hlp\r\n");
    test.files.Create("C:\\D5\\Help\\delphi5.ohc", ":Include vcl.toc\r\n");
    test.files.Create("C:\\D5\\Help\\delphi5.ohi", ":Index VCL =vcl.hlp\r\n");
    test.files.Create(kProductCnt, kProductCntBytes);
    SecurityInfo security;
    ASSERT_TRUE(ParseSddl(c.descriptor, &security));
    test.files.SetFolderSecurity("C:\\D5\\Help", security);
    test.system.standard_user_token = c.token;
    test.system.command_line = "qvnSetup.exe X C:\\Lib C:\\Comp\\Quorvane\\Help";
    SetRunState(test.system, 1);
    RegisterHelp(test.platform(), TrustPolicy::ForTarget(test.platform().rights));
    EXPECT_EQ(":Link vcl.hlp\r\n:Link qvn.hlp\r\n",
              test.files.Find("C:\\D5\\Help\\delphi5.ohl")->contents);
    bool edited = false;
    for (const auto& call : test.files.calls()) {
      if (call.path.rfind("C:\\D5\\Help\\", 0) != 0) continue;
      EXPECT_EQ(c.as_user, call.as_user) << call.what << " " << call.path;
      edited = true;
    }
    EXPECT_TRUE(edited);
    EXPECT_EQ(c.links_refused, test.files.refused_roots().count("C:\\D5\\Help") == 1);
    // Where the run works with its own rights in a folder users may change,
    // it says so.
    const bool own_rights_said =
        !test.system.debug_output.empty() &&
        test.system.debug_output[0].find("qvnSetup: C:\\D5\\Help is a folder ") == 0 &&
        test.system.debug_output[0].find(": it is worked in with the run's own rights") !=
            std::string::npos;
    EXPECT_EQ(c.links_refused && !c.as_user, own_rights_said);
  }
}

// Whose the IDE's folder is, is decided on folders that stay held for the
// edits: a user who swaps the folder for a link of his right after the
// decision (here at the test's seam between the two), or at any read or
// deletion of the edits after it, finds it held, and no edit goes through
// a link with the run's own rights.
TEST_F(RegisterHelpTest, AFolderSwappedRightAfterTheDecisionIsHeld) {
  const struct {
    const char* what;
    std::string swapped;  // the folder the user swaps for a link
  } cases[] = {
      {"the IDE's help folder", "C:\\D5\\Help"},
      {"a folder above it", "C:\\D5"},
      {"the product's help folder", kHelpDir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AddD5();
    int swaps_tried = 0;
    files_.after_decision = [&](const std::string& folder) {
      if ((folder + "\\").rfind(c.swapped + "\\", 0) != 0) return;
      ++swaps_tried;
      EXPECT_FALSE(files_.ReplaceWithLink(c.swapped));
    };
    int accesses_tried = 0;
    files_.before_access = [&](const std::string& path) {
      if (path.rfind(c.swapped + "\\", 0) != 0) return;
      ++accesses_tried;
      EXPECT_FALSE(files_.ReplaceWithLink(c.swapped)) << path;
    };
    Install(1);
    Uninstall(1);
    files_.after_decision = nullptr;
    files_.before_access = nullptr;
    EXPECT_LE(1, swaps_tried);
    EXPECT_LE(1, accesses_tried);
    EXPECT_EQ(":Link vcl.hlp\r\n", Bytes("C:\\D5\\Help\\delphi5.ohl"));
    // The decisions hold their folders only while their steps last.
    EXPECT_FALSE(files_.IsHeld(c.swapped));
  }
}

// A link of the user's on the way to the IDE's help folder, which is his,
// leaves that folder's files alone, with a warning that a change log keeps;
// the product's own file and the later IDEs are still done.
TEST_F(RegisterHelpTest, AUsersLinkToTheIdesHelpLeavesOnlyItAlone) {
  AddD5();
  AddD4();
  for (const char* folder : {"C:\\D5", "C:\\D4"})
    files_.SetFolderSecurity(folder, TestPlatform::UserOwnedFolder());
  files_.MakeFolderLink("C:\\D5\\Help");
  const std::string ohc = Bytes("C:\\D5\\Help\\delphi5.ohc");
  Install(1);
  Install(0);
  EXPECT_EQ(ohc, Bytes("C:\\D5\\Help\\delphi5.ohc"));
  EXPECT_TRUE(files_.Exists("C:\\D5\\Help\\delphi5.gid"));
  EXPECT_EQ(
      ":Base qvn.hlp\r\n:Title Quorvane\r\n:INCLUDE C:\\D4\\Help\\delphi4.cfg\r\n"
      ":INCLUDE delphi5.ohl\r\n1 Quorvane\r\n",
      Bytes(kProductCnt));
  EXPECT_EQ(":Link vcl.hlp\r\n:Link qvn.hlp\r\n", Bytes("C:\\D4\\Help\\delphi4.cfg"));
  ASSERT_FALSE(system_.debug_output.empty());
  // The whole line, the system's text of the refusal with it, and which
  // link check refused, on what.
  EXPECT_EQ(
      "qvnSetup: the help files in C:\\D5\\Help are left alone: a link there leads out of it. " +
          system_.SystemErrorMessage(kErrorCantAccessFile) +
          " Refused by the link check: C:\\D5\\Help is a link: the folder is a reparse point.",
      system_.debug_output[0]);
}

// The user's VirtualStore copies lie in another folder than the one his
// link leaves alone: they are edited as ever.
TEST_F(VirtualStoreTest, ALinkThatLeavesTheIdesHelpAloneLeavesTheCopiesToBeEdited) {
  files_.SetFolderSecurity("C:\\D5", TestPlatform::UserOwnedFolder());
  files_.MakeFolderLink("C:\\D5\\Help");
  files_.Create(Copy(".ohl"), ":Link vcl.hlp\r\n");
  const std::string ohl = Bytes("C:\\D5\\Help\\delphi5.ohl");
  Install(1);
  EXPECT_EQ(ohl, Bytes("C:\\D5\\Help\\delphi5.ohl"));
  EXPECT_EQ(":Link vcl.hlp\r\n:Link qvn.hlp\r\n", Bytes(Copy(".ohl")));
}

// Any other reason that the IDE's help folder cannot be had (here it is
// not there) is no link of the user's: the edits there fail as a file
// that cannot be opened, and nothing is said to be left alone.
TEST_F(RegisterHelpTest, AnIdeHelpFolderThatIsNotThereFailsAsAFileThatCannotBeOpened) {
  registry_.PutString(RootKey::kLocalMachine, kHelpKey, "delphi5.hlp", "C:\\D5\\Help");
  files_.Create(kProductCnt, kProductCntBytes);
  try {
    Install(1);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ("Cannot open file C:\\D5\\Help\\delphi5.ohc", e.Message());
  }
  for (const std::string& line : system_.debug_output)
    EXPECT_EQ(std::string::npos, line.find("left alone")) << line;
  EXPECT_EQ(kProductCntBytes, Bytes(kProductCnt));
}

}  // namespace
}  // namespace qvn
