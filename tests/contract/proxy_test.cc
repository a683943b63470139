// The forwarding bases (platform/proxy.h) over recording doubles: every call
// through a base reaches the same call behind it with the same arguments,
// and gives back exactly what that call answers, its outputs too. Each call
// of the doubles answers something of its own, so that a base that sends a
// call to a neighbour, or answers in its place, shows here.
#include "platform/proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/test_platform.h"

namespace qvn {
namespace {

class RecordingRegistry : public Registry {
 public:
  Win32Error OpenKey(RootKey root, const std::string& path, uint32_t access,
                     RegistryKey* key) override {
    Note("OpenKey " + std::to_string(static_cast<int>(root)) + " " + path + " " +
         std::to_string(access));
    *key = 71;
    return 101;
  }
  void CloseKey(RegistryKey key) override { Note("CloseKey " + std::to_string(key)); }
  Win32Error QueryValue(RegistryKey key, const std::string& name, uint32_t* type,
                        std::string* data) override {
    Note("QueryValue " + std::to_string(key) + " " + name);
    *type = kRegExpandSz;
    *data = "ansi of " + name;
    return 102;
  }
  Win32Error SetValue(RegistryKey key, const std::string& name, uint32_t type,
                      const std::string& data) override {
    Note("SetValue " + std::to_string(key) + " " + name + " " + std::to_string(type) + " " + data);
    return 103;
  }
  Win32Error DeleteValue(RegistryKey key, const std::string& name) override {
    Note("DeleteValue " + std::to_string(key) + " " + name);
    return 104;
  }
  Win32Error GetValueNames(RegistryKey key, std::vector<std::string>* names) override {
    Note("GetValueNames " + std::to_string(key));
    *names = {"first", "second"};
    return 105;
  }
  Win32Error QueryValueW(RegistryKey key, const std::string& name, uint32_t* type,
                         std::u16string* data) override {
    Note("QueryValueW " + std::to_string(key) + " " + name);
    *type = kRegMultiSz;
    *data = u"wide";
    return 106;
  }
  Win32Error SetValueW(RegistryKey key, const std::string& name, uint32_t type,
                       const std::u16string& data) override {
    Note("SetValueW " + std::to_string(key) + " " + name + " " + std::to_string(type) + " " +
         std::to_string(data.size()));
    return 107;
  }

  std::vector<std::string> calls;

 private:
  void Note(const std::string& call) { calls.push_back(call); }
};

// Every call of the registry once, and what each answered.
std::vector<std::string> EveryRegistryCall(Registry& registry) {
  std::vector<std::string> answers;
  RegistryKey key = 0;
  answers.push_back(std::to_string(
      registry.OpenKey(RootKey::kLocalMachine, "Software\\Borland", kKeyRead, &key)));
  answers.push_back(std::to_string(key));
  uint32_t type = 0;
  std::string data;
  answers.push_back(std::to_string(registry.QueryValue(key, "RootDir", &type, &data)));
  answers.push_back(std::to_string(type) + " " + data);
  answers.push_back(std::to_string(registry.SetValue(key, "Search Path", kRegSz, "C:\\Lib")));
  answers.push_back(std::to_string(registry.DeleteValue(key, "Old")));
  std::vector<std::string> names;
  answers.push_back(std::to_string(registry.GetValueNames(key, &names)));
  for (const std::string& name : names) answers.push_back(name);
  std::u16string wide;
  answers.push_back(std::to_string(registry.QueryValueW(key, "Browsing Path", &type, &wide)));
  answers.push_back(std::to_string(type) + " " + std::to_string(wide.size()));
  answers.push_back(std::to_string(registry.SetValueW(key, "Browsing Path", kRegSz, u"C:\\B")));
  registry.CloseKey(key);
  return answers;
}

// Every call through Proxy, in front of a Recording, reaches it as it
// reaches a Recording alone, and answers what it answers; calls: how many
// calls every_call makes.
template <typename Recording, typename Proxy, typename Interface>
void ExpectEveryCallForwarded(std::vector<std::string> (*every_call)(Interface&), size_t calls) {
  Recording alone, behind;
  Proxy proxy(behind);
  const std::vector<std::string> answers = every_call(alone);
  EXPECT_EQ(answers, every_call(proxy));
  EXPECT_EQ(alone.calls, behind.calls);
  EXPECT_EQ(calls, alone.calls.size());
}

TEST(ProxyRegistryTest, EveryCallReachesTheRegistryBehindAndGivesItsAnswer) {
  ExpectEveryCallForwarded<RecordingRegistry, ProxyRegistry>(EveryRegistryCall, 8);
}

class RecordingFileSystem : public FileSystem {
 public:
  Win32Error ReadWholeFile(const std::string& path, std::string* contents) override {
    Note("ReadWholeFile " + path);
    *contents = "bytes of " + path;
    return 201;
  }
  Win32Error ViewWholeFile(const std::string& path, std::unique_ptr<FileView>* view) override {
    Note("ViewWholeFile " + path);
    *view = std::make_unique<CopiedFileView>("view of " + path);
    return 219;
  }
  uint32_t GetFileAttributes(const std::string& path) override {
    Note("GetFileAttributes " + path);
    return kFileAttributeArchive;
  }
  uint32_t ProbeAttributes(const std::string& path) override {
    Note("ProbeAttributes " + path);
    return kFileAttributeDirectory;
  }
  bool OnLocalDrive(const std::string& path) override {
    Note("OnLocalDrive " + path);
    return true;
  }
  std::string LongPathOf(const std::string& path) override {
    Note("LongPathOf " + path);
    return "long " + path;
  }
  std::string FullPathOf(const std::string& path) override {
    Note("FullPathOf " + path);
    return "full " + path;
  }
  Win32Error DeleteFile(const std::string& path) override {
    Note("DeleteFile " + path);
    return 202;
  }
  Win32Error CheckWritable(const std::string& path) override {
    Note("CheckWritable " + path);
    return 203;
  }
  Win32Error CreateTempFile(const std::string& near_path, std::string* temp_path,
                            std::unique_ptr<WritableFile>* file) override {
    Note("CreateTempFile " + near_path);
    *temp_path = near_path + ".tmp";
    file->reset(new File(this, "temporary"));
    return 204;
  }
  Win32Error ReplaceFile(const std::string& target, const std::string& replacement) override {
    Note("ReplaceFile " + target + " " + replacement);
    return 205;
  }
  Win32Error OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                          std::unique_ptr<WritableFile>* file) override {
    Note("OpenToAppend " + path + " " + std::to_string(links_on_the_way_refused));
    file->reset(new File(this, "log"));
    return 206;
  }
  void RefuseLinksBelow(const std::string& root) override { Note("RefuseLinksBelow " + root); }
  std::unique_ptr<FolderHold> HoldFolder(const std::string& folder) override {
    Note("HoldFolder " + folder);
    return std::make_unique<FolderHold>();
  }
  FolderDecision DecideFolder(const std::string& folder) override {
    Note("DecideFolder " + folder);
    FolderDecision decision;
    decision.kind = FolderKind::kAddOnly;
    decision.security.owner = kAdministratorsSid;
    decision.refused = 207;
    return decision;
  }
  std::string LinkRefusal() override {
    Note("LinkRefusal");
    return "C:\\Help is a link";
  }

  std::vector<std::string> calls;

 private:
  class File : public WritableFile {
   public:
    File(RecordingFileSystem* files, std::string name) : files_(files), name_(std::move(name)) {}
    Win32Error Write(const char* data, size_t size) override {
      files_->Note(name_ + " Write " + std::string(data, size));
      return 208;
    }
    Win32Error Flush() override {
      files_->Note(name_ + " Flush");
      return 209;
    }

   private:
    RecordingFileSystem* files_;
    std::string name_;
  };
  void Note(const std::string& call) { calls.push_back(call); }
};

// Every call of the file system once, and what each answered, the files it
// gave written to and flushed.
std::vector<std::string> EveryFileSystemCall(FileSystem& files) {
  const std::string path = "C:\\Help\\qvn.cnt";
  std::vector<std::string> answers;
  std::string contents;
  answers.push_back(std::to_string(files.ReadWholeFile(path, &contents)) + " " + contents);
  std::unique_ptr<FileView> view;
  const Win32Error viewed = files.ViewWholeFile(path, &view);
  answers.push_back(std::to_string(viewed) + " " + std::string(view ? view->bytes() : "none"));
  answers.push_back(std::to_string(files.GetFileAttributes(path)));
  answers.push_back(std::to_string(files.ProbeAttributes("C:\\On\\The\\Path")));
  answers.push_back(std::to_string(files.OnLocalDrive(path)));
  answers.push_back(files.LongPathOf("C:\\PROGRA~1"));
  answers.push_back(files.FullPathOf("C:\\a\\..\\b"));
  answers.push_back(std::to_string(files.DeleteFile(path)));
  answers.push_back(std::to_string(files.CheckWritable(path)));
  std::string temp_path;
  std::unique_ptr<WritableFile> file;
  answers.push_back(std::to_string(files.CreateTempFile(path, &temp_path, &file)) + " " +
                    temp_path);
  if (file)
    answers.push_back(std::to_string(file->Write("new", 3)) + std::to_string(file->Flush()));
  answers.push_back(std::to_string(files.ReplaceFile(path, temp_path)));
  file.reset();
  answers.push_back(std::to_string(files.OpenToAppend("C:\\x.log", true, &file)));
  if (file) answers.push_back(std::to_string(file->Write("line", 4)));
  files.RefuseLinksBelow("C:\\Users\\Tester");
  answers.push_back(files.HoldFolder("C:\\Help") ? "held" : "not held");
  const FolderDecision decision = files.DecideFolder("C:\\Help");
  answers.push_back(std::to_string(static_cast<int>(decision.kind)) + " " +
                    decision.security.owner + " " + std::to_string(decision.refused));
  answers.push_back(files.LinkRefusal());
  return answers;
}

TEST(ProxyFileSystemTest, EveryCallReachesTheFileSystemBehindAndGivesItsAnswer) {
  ExpectEveryCallForwarded<RecordingFileSystem, ProxyFileSystem>(EveryFileSystemCall, 19);
}

// The process's interfaces in front of the double, each through its
// forwarding base.
struct ProxiedSystem {
  explicit ProxiedSystem(TestSystem& inner)
      : process(inner), diagnostics(inner), rights(inner), running(inner) {}
  ProxyProcess process;
  ProxyDiagnostics diagnostics;
  ProxyRights rights;
  ProxyRunningPrograms running;
};

// The process's interfaces have no contract suite of their own beside the
// rights': each call through the forwarding bases gives what the double
// gives, with the double's values all told apart, and reaches the double
// with its arguments.
TEST(ProxySystemTest, EveryCallReachesTheSystemBehindAndGivesItsAnswer) {
  TestSystem inner;
  inner.command_line = "qvnSetup.exe D5 C:\\Lib";
  inner.program_path = "C:\\Setup\\proxy.exe";
  inner.local_time = "2031-04-05 06:07:08";
  inner.environment["QVN_X"] = "x value";
  inner.user_profile = "C:\\Users\\Proxied";
  inner.system_folders = {"C:\\W\\system32"};
  inner.system_drive = "D:";
  inner.windows_folder = "D:\\W";
  inner.windows_major_version = 5;
  inner.processes.push_back({"delphi32.exe", RunningProcess{42, "C:\\D5\\delphi32.exe", true}});
  ProxiedSystem proxy(inner);

  // The calls that answer with a value alone, each as a text, asked of the
  // double itself and through the forwarding bases.
  struct Interfaces {
    Process& process;
    Diagnostics& diagnostics;
    Rights& rights;
  };
  Interfaces direct{inner, inner, inner};
  Interfaces proxied{proxy.process, proxy.diagnostics, proxy.rights};
  const struct {
    const char* call;
    std::string (*answer)(Interfaces& s);
  } answers[] = {
      {"CommandLine", [](Interfaces& s) { return s.process.CommandLine(); }},
      {"ProgramPath", [](Interfaces& s) { return s.process.ProgramPath(); }},
      {"LocalTime", [](Interfaces& s) { return s.process.LocalTime(); }},
      {"SystemErrorMessage(kErrorFileNotFound)",
       [](Interfaces& s) { return s.diagnostics.SystemErrorMessage(kErrorFileNotFound); }},
      {"SystemErrorMessage(kErrorBadExeFormat)",
       [](Interfaces& s) { return s.diagnostics.SystemErrorMessage(kErrorBadExeFormat); }},
      {"UserProfileFolder", [](Interfaces& s) { return s.rights.UserProfileFolder(); }},
      {"SystemFolders",
       [](Interfaces& s) {
         std::string folders;
         for (const std::string& folder : s.process.SystemFolders()) folders += folder + ";";
         return folders;
       }},
      {"SystemDrive", [](Interfaces& s) { return s.process.SystemDrive(); }},
      {"WindowsFolder", [](Interfaces& s) { return s.process.WindowsFolder(); }},
      {"WindowsMajorVersion",
       [](Interfaces& s) { return std::to_string(s.process.WindowsMajorVersion()); }},
  };
  for (const auto& a : answers) EXPECT_EQ(a.answer(direct), a.answer(proxied)) << a.call;
  EXPECT_EQ("x value", proxy.process.EnvironmentVariable("QVN_X"));
  EXPECT_EQ("", proxy.process.EnvironmentVariable("QVN_Y"));

  proxy.process.MessageBeep();
  proxy.process.SuppressErrorBoxes();
  proxy.process.SuppressErrorBoxes();
  proxy.diagnostics.DebugOutput("a line");
  DebuggerWarnings warnings(proxy.diagnostics);
  warnings.Warn("a finding");
  EXPECT_EQ(1, inner.beeps);
  EXPECT_EQ(2, inner.error_boxes_suppressed);
  EXPECT_EQ(std::vector<std::string>({"a line", "qvnSetup: a finding"}), inner.debug_output);

  std::vector<RunningProcess> found;
  EXPECT_EQ(kErrorSuccess, proxy.running.FindProcesses("DELPHI32.EXE", &found));
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(42u, found[0].id);
  EXPECT_EQ(std::vector<std::string>({"DELPHI32.EXE"}), inner.processes_looked_for);

  std::unique_ptr<RunLock> lock;
  RunLockFinding finding;
  EXPECT_EQ(kErrorSuccess, proxy.running.LockRun(RunLockKind::kUser, 1234, &lock, &finding));
  EXPECT_TRUE(lock);
  EXPECT_TRUE(inner.user_lock_held);
  EXPECT_FALSE(inner.run_lock_held);
  lock.reset();
  EXPECT_FALSE(inner.user_lock_held);

  {
    std::unique_ptr<Impersonation> acting;
    EXPECT_EQ(kErrorSuccess, proxy.rights.ActAsStandardUser(&acting));
    EXPECT_TRUE(inner.acting_as_user);
  }
  EXPECT_FALSE(inner.acting_as_user);
  // A folder that only the administrators may change grants the standard
  // user no edit; one of his own grants it.
  SecurityInfo admins;
  admins.owner = kAdministratorsSid;
  admins.dacl = {{true, 0, kFileAllAccess, kAdministratorsSid}};
  const SecurityInfo own = TestPlatform::UserOwnedFolder();
  for (const SecurityInfo* folder : std::vector<const SecurityInfo*>{&admins, &own})
    EXPECT_EQ(inner.StandardUserIsGranted(*folder, kEditRights),
              proxy.rights.StandardUserIsGranted(*folder, kEditRights));
  EXPECT_NE(proxy.rights.StandardUserIsGranted(admins, kEditRights),
            proxy.rights.StandardUserIsGranted(own, kEditRights));
  inner.standard_user_error = kErrorAccessDenied;
  std::unique_ptr<Impersonation> refused;
  EXPECT_EQ(kErrorAccessDenied, proxy.rights.ActAsStandardUser(&refused));
}

}  // namespace
}  // namespace qvn
