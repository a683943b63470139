// The process's surroundings as the run sees them through the journal: the
// real ones, with each warning (System::Warn) put into the change log as
// well as on the debugger output. Every other call goes to the real system
// as it is.
#ifndef QVN_JOURNAL_JOURNAL_SYSTEM_H_
#define QVN_JOURNAL_JOURNAL_SYSTEM_H_

#include <memory>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "platform/system.h"

namespace qvn {

class JournalSystem : public System {
 public:
  JournalSystem(System& real, Journal& journal) : real_(real), journal_(journal) {}

  std::string CommandLine() override { return real_.CommandLine(); }
  void MessageBeep() override { real_.MessageBeep(); }
  void DebugOutput(const std::string& text) override { real_.DebugOutput(text); }
  void SuppressErrorBoxes() override { real_.SuppressErrorBoxes(); }
  std::string EnvironmentVariable(const std::string& name) override {
    return real_.EnvironmentVariable(name);
  }
  std::string ProgramPath() override { return real_.ProgramPath(); }
  std::string SystemErrorMessage(Win32Error error) override {
    return real_.SystemErrorMessage(error);
  }
  std::string LocalTime() override { return real_.LocalTime(); }
  Win32Error LockRun(RunLockKind kind, uint32_t timeout_ms, std::unique_ptr<RunLock>* lock,
                     RunLockFinding* found) override {
    return real_.LockRun(kind, timeout_ms, lock, found);
  }
  Win32Error ActAsStandardUser(std::unique_ptr<Impersonation>* acting) override {
    return real_.ActAsStandardUser(acting);
  }
  bool StandardUserIsGranted(const SecurityInfo& folder, uint32_t rights) override {
    return real_.StandardUserIsGranted(folder, rights);
  }
  std::string UserProfileFolder() override { return real_.UserProfileFolder(); }
  Win32Error FindProcesses(const std::string& file_name,
                           std::vector<RunningProcess>* found) override {
    return real_.FindProcesses(file_name, found);
  }
  std::vector<std::string> SystemFolders() override { return real_.SystemFolders(); }
  std::string SystemDrive() override { return real_.SystemDrive(); }
  std::string WindowsFolder() override { return real_.WindowsFolder(); }
  uint32_t WindowsMajorVersion() override { return real_.WindowsMajorVersion(); }

  void Warn(const std::string& message) override {
    real_.Warn(message);
    journal_.Warning(message);
  }

 private:
  System& real_;
  Journal& journal_;
};

}  // namespace qvn

#endif  // QVN_JOURNAL_JOURNAL_SYSTEM_H_
