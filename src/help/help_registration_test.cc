#include "help/help_registration.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/exceptions.h"
#include "ide/run_state.h"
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
    return VirtualFileSystem::ReadWholeFile(path, contents);
  }
  Win32Error DeleteFile(const std::string& path) override {
    keys_open_during_file_access += registry_.open_keys();
    deletes.push_back(path);
    return VirtualFileSystem::DeleteFile(path);
  }

  std::vector<std::string> reads, deletes;
  int keys_open_during_file_access = 0;

 private:
  MemoryRegistry& registry_;
};

class RegisterHelpTest : public ::testing::Test {
 protected:
  void SetUp() override { registry_.CreateKey(RootKey::kLocalMachine, kHelpKey); }

  void Install(uint8_t index) { Run(index, "qvnSetup.exe X C:\\Lib C:\\Comp\\Quorvane\\Help"); }
  void Uninstall(uint8_t index) { Run(index, "qvnSetup.exe X"); }
  void Run(uint8_t index, const std::string& command_line) {
    system_.command_line = command_line;
    SetRunState(system_, index);
    files_.reads.clear();
    files_.deletes.clear();
    RegisterHelp(platform_);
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
  FakeModuleLoader modules_;
  Platform platform_{registry_, files_, locale_, system_, modules_};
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
  Platform no_key{empty, files_, locale_, system_, modules_};
  system_.command_line = "qvnSetup.exe D5";
  SetRunState(system_, 1);
  RegisterHelp(no_key);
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

TEST_F(RegisterHelpTest, FailureMidWayKeepsEarlierEditsAndTheGid) {
  AddD5();
  files_.files().erase("C:\\D5\\Help\\delphi5.ohi");
  try {
    Install(1);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ("Cannot open file C:\\D5\\Help\\delphi5.ohi", e.Message());
  }
  EXPECT_EQ(1, Writes("C:\\D5\\Help\\delphi5.ohc"));  // the edit before it stays
  EXPECT_EQ(0, Writes("C:\\D5\\Help\\delphi5.ohl"));
  EXPECT_TRUE(files_.Exists("C:\\D5\\Help\\delphi5.gid"));
  EXPECT_EQ(kProductCntBytes, Bytes(kProductCnt));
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
  test.system.environment["LOCALAPPDATA"] = "C:\\Users\\Ann\\AppData\\Local";
  const struct {
    const char* path;
    const char* copy;
  } cases[] = {
      {"C:\\Program Files\\Borland\\Delphi5\\Help\\delphi5",
       "C:\\Users\\Ann\\AppData\\Local\\VirtualStore\\Program "
       "Files\\Borland\\Delphi5\\Help\\delphi5"},
      {"D:\\D5\\Help\\delphi5.ohc",
       "C:\\Users\\Ann\\AppData\\Local\\VirtualStore\\D5\\Help\\delphi5.ohc"},
      {"\\\\server\\share\\Help\\delphi5", ""},  // a share is not virtualised
      {"Help\\delphi5", ""},
      {"C:delphi5", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.copy, VirtualStoreCopyOf(test.platform(), c.path)) << c.path;
  // Before Vista, which brought the VirtualStore, the variable is unset.
  test.system.environment.clear();
  EXPECT_EQ("", VirtualStoreCopyOf(test.platform(), "C:\\D5\\Help\\delphi5"));
}

class VirtualStoreTest : public RegisterHelpTest {
 protected:
  void SetUp() override {
    RegisterHelpTest::SetUp();
    system_.environment["LOCALAPPDATA"] = "C:\\Users\\Ann\\AppData\\Local";
    AddD5();
  }
  static std::string Copy(const std::string& extension) { return std::string(kStore) + extension; }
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

TEST_F(VirtualStoreTest, WithoutLocalAppDataNoCopyIsLookedFor) {
  system_.environment.clear();
  files_.Create(Copy(".ohc"), ":Include bde.toc\r\n");
  Install(1);
  EXPECT_EQ(":Include bde.toc\r\n", Bytes(Copy(".ohc")));
  EXPECT_EQ(0, Writes(Copy(".ohc")));
}

TEST_F(VirtualStoreTest, ACopyThatCannotBeReadEndsTheRunBeforeTheProductsFile) {
  files_.Create(Copy(".ohi"), ":Index VCL =vcl.hlp\r\n");
  files_.Create(Copy(".gid"), "gid");
  files_.HoldOpen(Copy(".ohi"), true);
  try {
    Install(1);
    ADD_FAILURE();
  } catch (const EFOpenError& e) {
    EXPECT_EQ("Cannot open file " + Copy(".ohi"), e.Message());
  }
  EXPECT_EQ(1, Writes("C:\\D5\\Help\\delphi5.ohl"));  // the real files are done
  EXPECT_FALSE(files_.Exists("C:\\D5\\Help\\delphi5.gid"));
  EXPECT_TRUE(files_.Exists(Copy(".gid")));
  EXPECT_EQ(kProductCntBytes, Bytes(kProductCnt));
}

}  // namespace
}  // namespace qvn
