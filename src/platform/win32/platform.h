// Implementation here must contain only Win32 specific code.
// The real platform: every interface over the Win32 API.
#ifndef QVN_PLATFORM_WIN32_PLATFORM_H_
#define QVN_PLATFORM_WIN32_PLATFORM_H_

#include <optional>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/module_loader.h"
#include "platform/win32/registry.h"

namespace qvn {

class Win32FileSystem : public FileSystem {
 public:
  long ReadWholeFile(const std::string& path, std::string* contents) override;
  uint32_t GetFileAttributes(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  long CheckWritable(const std::string& path) override;
  long CreateTempFile(const std::string& near_path, std::string* temp_path,
                      std::unique_ptr<WritableFile>* file) override;
  long ReplaceFile(const std::string& target, const std::string& replacement) override;
  long OpenToAppend(const std::string& path, std::unique_ptr<WritableFile>* file) override;
};

class Win32Locale : public Locale {
 public:
  std::string AnsiUpperCase(const std::string& s) override;
  int AnsiCompareText(const std::string& a, const std::string& b) override;
  std::string ThreadLanguageAbbreviation() override;
  std::string WideToAnsi(const std::u16string& text) override;
  uint32_t AnsiCodePage() override;
  std::string AnsiToUtf8(const std::string& text) override;
  std::u16string AnsiToWide(const std::string& text) override;
  std::u16string WideUpperCase(const std::u16string& text) override;
  bool IsLeadByte(char byte) override;
};

class Win32System : public System {
 public:
  std::string CommandLine() override;
  void MessageBeep() override;
  void DebugOutput(const std::string& text) override;
  void SuppressErrorBoxes() override;
  std::string EnvironmentVariable(const std::string& name) override;
  std::string ProgramPath() override;
  std::string SystemErrorMessage(uint32_t error) override;
  std::string LocalTime() override;
  long LockRun(uint32_t timeout_ms, std::unique_ptr<RunLock>* lock) override;
  long FindProcesses(const std::string& file_name, std::vector<RunningProcess>* found) override;
  std::vector<std::string> SystemFolders() override;

 private:
  // The process list as the run first took it, each process's id and the
  // file name of its program: a run lasts a fraction of a second, and under
  // Wine taking the list costs a target as much as the rest of its work.
  std::optional<std::vector<std::pair<uint32_t, std::string>>> processes_;
};

class Win32Platform {
 public:
  Platform& platform() { return platform_; }

 private:
  Win32Registry registry_;
  Win32FileSystem files_;
  Win32Locale locale_;
  Win32System system_;
  Win32ModuleLoader modules_;
  Platform platform_{registry_, files_, locale_, system_, modules_};
};

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_PLATFORM_H_
