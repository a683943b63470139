// The real platform: every interface over the Win32 API.
#ifndef QVN_PLATFORM_WIN32_PLATFORM_H_
#define QVN_PLATFORM_WIN32_PLATFORM_H_

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/checked_folders.h"
#include "platform/win32/handle.h"
#include "platform/win32/module_loader.h"
#include "platform/win32/nt_calls.h"
#include "platform/win32/registry.h"
#include "platform/win32/windows.h"

namespace qvn {

class Win32FileSystem : public FileSystem {
 public:
  // With a table of the calls looked up at run time of its own: for a test
  // that makes the file system alone.
  Win32FileSystem();
  // With the platform's table.
  explicit Win32FileSystem(const SystemExports& exports);
  ~Win32FileSystem() override;
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;

  Win32Error ReadWholeFile(const std::string& path, std::string* contents) override;
  Win32Error ViewWholeFile(const std::string& path, std::unique_ptr<FileView>* view) override;
  uint32_t GetFileAttributes(const std::string& path) override;
  // These three in path_probes.cc.
  uint32_t ProbeAttributes(const std::string& path) override;
  bool OnLocalDrive(const std::string& path) override;
  std::string LongPathOf(const std::string& path) override;
  std::string FullPathOf(const std::string& path) override;
  Win32Error DeleteFile(const std::string& path) override;
  Win32Error CheckWritable(const std::string& path) override;
  Win32Error CreateTempFile(const std::string& near_path, std::string* temp_path,
                            std::unique_ptr<WritableFile>* file) override;
  Win32Error ReplaceFile(const std::string& target, const std::string& replacement) override;
  Win32Error OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                          std::unique_ptr<WritableFile>* file) override;
  void RefuseLinksBelow(const std::string& root) override;
  std::unique_ptr<FolderHold> HoldFolder(const std::string& folder) override;
  FolderDecision DecideFolder(const std::string& folder) override;
  std::string LinkRefusal() override;

 private:
  class HeldFolder;  // the hold that HoldFolder gives (refused_roots.cc)

  // Links are refused from below root down for the paths below scope (or
  // scope itself, where it is not root): the folder that a user can change
  // and the last one above it that he cannot.
  struct RefusedRoot {
    std::string root, scope;  // full paths, no backslash at the end
  };
  void AddRefusedRoot(const std::string& root, const std::string& scope);
  // The open of ReadWholeFile and ViewWholeFile, then a read into *contents
  // or, with view, a view.
  Win32Error ReadChecked(const std::string& path, std::string* contents,
                         std::unique_ptr<FileView>* view);
  // ReplaceFile below the refused root root.
  Win32Error ReplaceChecked(const std::string& root, const std::string& target,
                            const std::string& replacement);

  // The refused root that path lies below, empty when none; with
  // or_itself, also the one that path is.
  std::string RefusedRootOf(const std::string& path, bool or_itself = false) const;
  // The folders held now that hold the file path directly, null when none
  // do.
  const CheckedFolders* FoldersHeldFor(const std::string& path) const;

  const std::unique_ptr<const SystemExports> own_exports_;
  const SystemExports& exports_;
  // The words of the link check that refused the last call, if one did.
  std::string refusal_;
  const LinkChecks checks_{exports_, &refusal_};
  std::vector<RefusedRoot> refused_roots_;
  HeldFolder* held_ = nullptr;  // the innermost hold, or null
  // The folders the run's decisions went through, held until the run's end
  // (with this): DecideFolder goes on from them below each.
  DecidedFolders decided_;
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

// The system's calls with which Win32System makes the standard user's
// token, takes it on and makes the run locks, where Windows may answer what
// Wine never does: a restricted token that keeps privileges, an integrity
// level refused, a thread token that is not set or is set at the
// identification level without a word, an owner that the run's token may
// not give. A run has the system's own; a test passes stand-ins that answer
// so, to show that the run then acts with none of its rights.
struct SystemCalls {
  decltype(&::CreateRestrictedToken) create_restricted_token = ::CreateRestrictedToken;
  decltype(&::SetTokenInformation) set_token_information = ::SetTokenInformation;
  decltype(&::SetThreadToken) set_thread_token = ::SetThreadToken;
  decltype(&::CreateMutexA) create_mutex = ::CreateMutexA;
};

// The process's four interfaces in one object: the standard user's token
// and the run locks are made with the same system calls (SystemCalls),
// which a test replaces for both at once.
class Win32System : public Process, public Diagnostics, public Rights, public RunningPrograms {
 public:
  Win32System();
  explicit Win32System(const SystemCalls& calls);
  // With the platform's table of the calls looked up at run time (the two
  // above look up their own).
  Win32System(const SystemExports& exports, const SystemCalls& calls);
  ~Win32System() override;

  std::string CommandLine() override;
  void MessageBeep() override;
  void DebugOutput(const std::string& text) override;
  void SuppressErrorBoxes() override;
  std::string EnvironmentVariable(const std::string& name) override;
  std::string ProgramPath() override;
  std::string SystemErrorMessage(Win32Error error) override;
  std::string LocalTime() override;
  Win32Error LockRun(RunLockKind kind, uint32_t timeout_ms, std::unique_ptr<RunLock>* lock,
                     RunLockFinding* found) override;
  Win32Error ActAsStandardUser(std::unique_ptr<Impersonation>* acting) override;
  bool StandardUserIsGranted(const SecurityInfo& folder, uint32_t rights) override;
  std::string UserProfileFolder() override;
  Win32Error FindProcesses(const std::string& file_name,
                           std::vector<RunningProcess>* found) override;
  std::vector<std::string> SystemFolders() override;
  std::string SystemDrive() override;
  std::string WindowsFolder() override;
  uint32_t WindowsMajorVersion() override;

 private:
  // The standard user's token, built on first use and kept for the run.
  Win32Error StandardUserToken(HANDLE* token);
  // UserProfileFolder as ProfileList records it, asked afresh.
  std::string RecordedProfileFolder();
  // The user of the process's token (its TOKEN_USER's SID), read once: it
  // is the same for the process's life. Points into own_user_.
  Win32Error OwnUser(PSID* user);

  const std::unique_ptr<const SystemExports> own_exports_;
  const SystemExports& exports_;
  const SystemCalls calls_;
  bool token_built_ = false;
  // Whether taking the token on was seen to give the level asked for.
  bool level_checked_ = false;
  std::optional<std::string> profile_folder_;
  std::vector<char> own_user_;  // a TOKEN_USER block, once read
  // The impersonations made here that are in place, and whether the thread
  // was seen with no token while none was.
  int impersonations_ = 0;
  bool thread_seen_bare_ = false;
  Win32Error token_error_ = 0;
  ScopedHandle standard_user_token_;
  // The process list as the run first took it, each process's id and the
  // file name of its program: a run lasts a fraction of a second, and under
  // Wine taking the list costs a target as much as the rest of its work.
  std::optional<std::vector<std::pair<uint32_t, std::string>>> processes_;
};

class Win32Platform {
 public:
  Platform& platform() { return platform_; }

 private:
  // Looked up once for the run, before everything that calls them.
  const SystemExports exports_;
  Win32Registry registry_{exports_};
  Win32FileSystem files_{exports_};
  Win32Locale locale_;
  Win32System system_{exports_, SystemCalls()};
  Win32ModuleLoader modules_;
  DebuggerWarnings warnings_{system_};
  Platform platform_{registry_, files_,  locale_,   system_, system_,
                     system_,   system_, warnings_, modules_};
};

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_PLATFORM_H_
