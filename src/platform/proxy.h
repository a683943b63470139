// Bases for the wrappers that stand in front of a registry, a file system or
// one of the process's interfaces and change a few of their calls (the
// journal, the standard user's file system, the tests' fault injectors):
// every call goes on to the one behind as it is, so that a wrapper declares
// only the calls it changes, and a call added to an interface reaches every
// wrapper here once.
#ifndef QVN_PLATFORM_PROXY_H_
#define QVN_PLATFORM_PROXY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/rights.h"
#include "platform/running_programs.h"

namespace qvn {

class ProxyRegistry : public Registry {
 public:
  explicit ProxyRegistry(Registry& inner) : inner_(inner) {}

  Win32Error OpenKey(RootKey root, const std::string& path, uint32_t access,
                     RegistryKey* key) override {
    return inner_.OpenKey(root, path, access, key);
  }
  void CloseKey(RegistryKey key) override { inner_.CloseKey(key); }
  Win32Error QueryValue(RegistryKey key, const std::string& name, uint32_t* type,
                        std::string* data) override {
    return inner_.QueryValue(key, name, type, data);
  }
  Win32Error SetValue(RegistryKey key, const std::string& name, uint32_t type,
                      const std::string& data) override {
    return inner_.SetValue(key, name, type, data);
  }
  Win32Error DeleteValue(RegistryKey key, const std::string& name) override {
    return inner_.DeleteValue(key, name);
  }
  Win32Error GetValueNames(RegistryKey key, std::vector<std::string>* names) override {
    return inner_.GetValueNames(key, names);
  }
  Win32Error QueryValueW(RegistryKey key, const std::string& name, uint32_t* type,
                         std::u16string* data) override {
    return inner_.QueryValueW(key, name, type, data);
  }
  Win32Error SetValueW(RegistryKey key, const std::string& name, uint32_t type,
                       const std::u16string& data) override {
    return inner_.SetValueW(key, name, type, data);
  }

 protected:
  Registry& inner() const { return inner_; }

 private:
  Registry& inner_;
};

class ProxyFileSystem : public FileSystem {
 public:
  explicit ProxyFileSystem(FileSystem& inner) : inner_(inner) {}

  Win32Error ReadWholeFile(const std::string& path, std::string* contents) override {
    return inner_.ReadWholeFile(path, contents);
  }
  Win32Error ViewWholeFile(const std::string& path, std::unique_ptr<FileView>* view) override {
    return inner_.ViewWholeFile(path, view);
  }
  uint32_t GetFileAttributes(const std::string& path) override {
    return inner_.GetFileAttributes(path);
  }
  uint32_t ProbeAttributes(const std::string& path) override {
    return inner_.ProbeAttributes(path);
  }
  bool OnLocalDrive(const std::string& path) override { return inner_.OnLocalDrive(path); }
  std::string LongPathOf(const std::string& path) override { return inner_.LongPathOf(path); }
  std::string FullPathOf(const std::string& path) override { return inner_.FullPathOf(path); }
  Win32Error DeleteFile(const std::string& path) override { return inner_.DeleteFile(path); }
  Win32Error CheckWritable(const std::string& path) override { return inner_.CheckWritable(path); }
  Win32Error CreateTempFile(const std::string& near_path, std::string* temp_path,
                            std::unique_ptr<WritableFile>* file) override {
    return inner_.CreateTempFile(near_path, temp_path, file);
  }
  Win32Error ReplaceFile(const std::string& target, const std::string& replacement) override {
    return inner_.ReplaceFile(target, replacement);
  }
  Win32Error OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                          std::unique_ptr<WritableFile>* file) override {
    return inner_.OpenToAppend(path, links_on_the_way_refused, file);
  }
  void RefuseLinksBelow(const std::string& root) override { inner_.RefuseLinksBelow(root); }
  std::unique_ptr<FolderHold> HoldFolder(const std::string& folder) override {
    return inner_.HoldFolder(folder);
  }
  FolderDecision DecideFolder(const std::string& folder) override {
    return inner_.DecideFolder(folder);
  }
  std::string LinkRefusal() override { return inner_.LinkRefusal(); }

 protected:
  FileSystem& inner() const { return inner_; }

 private:
  FileSystem& inner_;
};

class ProxyProcess : public Process {
 public:
  explicit ProxyProcess(Process& inner) : inner_(inner) {}

  std::string CommandLine() override { return inner_.CommandLine(); }
  void MessageBeep() override { inner_.MessageBeep(); }
  void SuppressErrorBoxes() override { inner_.SuppressErrorBoxes(); }
  std::string EnvironmentVariable(const std::string& name) override {
    return inner_.EnvironmentVariable(name);
  }
  std::string ProgramPath() override { return inner_.ProgramPath(); }
  std::string LocalTime() override { return inner_.LocalTime(); }
  std::vector<std::string> SystemFolders() override { return inner_.SystemFolders(); }
  std::string SystemDrive() override { return inner_.SystemDrive(); }
  std::string WindowsFolder() override { return inner_.WindowsFolder(); }
  uint32_t WindowsMajorVersion() override { return inner_.WindowsMajorVersion(); }

 protected:
  Process& inner() const { return inner_; }

 private:
  Process& inner_;
};

class ProxyDiagnostics : public Diagnostics {
 public:
  explicit ProxyDiagnostics(Diagnostics& inner) : inner_(inner) {}

  void DebugOutput(const std::string& text) override { inner_.DebugOutput(text); }
  std::string SystemErrorMessage(Win32Error error) override {
    return inner_.SystemErrorMessage(error);
  }

 protected:
  Diagnostics& inner() const { return inner_; }

 private:
  Diagnostics& inner_;
};

class ProxyRights : public Rights {
 public:
  explicit ProxyRights(Rights& inner) : inner_(inner) {}

  Win32Error ActAsStandardUser(std::unique_ptr<Impersonation>* acting) override {
    return inner_.ActAsStandardUser(acting);
  }
  bool StandardUserIsGranted(const SecurityInfo& folder, uint32_t rights) override {
    return inner_.StandardUserIsGranted(folder, rights);
  }
  std::string UserProfileFolder() override { return inner_.UserProfileFolder(); }

 protected:
  Rights& inner() const { return inner_; }

 private:
  Rights& inner_;
};

class ProxyRunningPrograms : public RunningPrograms {
 public:
  explicit ProxyRunningPrograms(RunningPrograms& inner) : inner_(inner) {}

  Win32Error LockRun(RunLockKind kind, uint32_t timeout_ms, std::unique_ptr<RunLock>* lock,
                     RunLockFinding* found) override {
    return inner_.LockRun(kind, timeout_ms, lock, found);
  }
  Win32Error FindProcesses(const std::string& file_name,
                           std::vector<RunningProcess>* found) override {
    return inner_.FindProcesses(file_name, found);
  }

 protected:
  RunningPrograms& inner() const { return inner_; }

 private:
  RunningPrograms& inner_;
};

// The one warning call has no base of its own: a wrapper of the sink
// changes it and nothing else.

}  // namespace qvn

#endif  // QVN_PLATFORM_PROXY_H_
