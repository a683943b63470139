// A whole platform of test doubles, for native tests of the tool's logic.
#ifndef QVN_TESTING_TEST_PLATFORM_H_
#define QVN_TESTING_TEST_PLATFORM_H_

#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/platform.h"
#include "testing/fake_module_loader.h"
#include "testing/memory_registry.h"
#include "testing/run_tokens.h"
#include "testing/virtual_file_system.h"

namespace qvn {

// Western European rules: ASCII and Latin-1 letters fold; equality ignores
// case only.
class TestLocale : public Locale {
 public:
  std::string AnsiUpperCase(const std::string& s) override;
  int AnsiCompareText(const std::string& a, const std::string& b) override;
  std::string ThreadLanguageAbbreviation() override { return language; }
  // Code units below 256 become that byte, others "?": Latin-1 as the ANSI
  // code page, enough for tests.
  std::string WideToAnsi(const std::u16string& text) override;
  uint32_t AnsiCodePage() override { return double_byte ? 932 : 1252; }
  // Each byte as the Latin-1 character of that code.
  std::string AnsiToUtf8(const std::string& text) override;
  // Each byte becomes the code unit of the same number, the inverse of
  // WideToAnsi.
  std::u16string AnsiToWide(const std::string& text) override;
  // The code units below 256 fold as AnsiUpperCase folds their bytes; the
  // others are left as they are.
  std::u16string WideUpperCase(const std::u16string& text) override;
  // With double_byte, the lead bytes of code page 932 (0x81 to 0x9F and
  // 0xE0 to 0xFC); without, none.
  bool IsLeadByte(char byte) override;

  std::string language = "ENU";
  // Code page 932 instead of Latin-1: two-byte characters, whose second
  // byte upper-casing leaves alone, and no Latin-1 letters to fold.
  bool double_byte = false;
};

// The double of all four of the process's interfaces, one object as the
// real one is, so that a test sets the stage and reads what the run did in
// one place.
class TestSystem : public Process, public Diagnostics, public Rights, public RunningPrograms {
 public:
  std::string CommandLine() override { return command_line; }
  // Sets a command line of "qvnSetup.exe" and args, each quoted (an empty
  // one is left out, as the command line cannot pass it).
  void SetArguments(std::initializer_list<std::string> args);
  void MessageBeep() override { ++beeps; }
  void DebugOutput(const std::string& text) override { debug_output.push_back(text); }
  void SuppressErrorBoxes() override { ++error_boxes_suppressed; }
  std::string EnvironmentVariable(const std::string& name) override;
  std::string ProgramPath() override { return program_path; }
  std::string SystemErrorMessage(Win32Error error) override;
  std::string LocalTime() override { return local_time; }
  // As Windows answers the calls that Win32System::LockRun makes, over
  // named_objects and the token: a name that is free is made, owned by
  // Administrators where the token holds that group (else by its user,
  // where the lock may be his); a name taken is opened where its access
  // list grants the token the rights, and judged (JudgeLockMutex). A wait
  // answers at once, as if it had already ended: taken for a free or
  // abandoned mutex, past the bound for a held one; each is noted in
  // run_lock_waits. run_lock_held and user_lock_held show whether this
  // run holds the machine's lock and the user's now.
  Win32Error LockRun(RunLockKind kind, uint32_t timeout_ms, std::unique_ptr<RunLock>* lock,
                     RunLockFinding* found) override;
  // Acts as the standard user (acting_as_user) until *acting goes away;
  // fails with standard_user_error instead when that is set, as where no
  // such token can be built.
  Win32Error ActAsStandardUser(std::unique_ptr<Impersonation>* acting) override;
  // Decided over standard_user_token by the double of the access check
  // (GrantedAccess); false while standard_user_error is set.
  bool StandardUserIsGranted(const SecurityInfo& folder, uint32_t rights) override;
  std::string UserProfileFolder() override { return user_profile; }
  // The processes listed under file_name in any letter case, or
  // find_processes_answer when that is not 0.
  Win32Error FindProcesses(const std::string& file_name,
                           std::vector<RunningProcess>* found) override;
  std::vector<std::string> SystemFolders() override { return system_folders; }
  std::string SystemDrive() override { return system_drive; }
  std::string WindowsFolder() override { return windows_folder; }
  uint32_t WindowsMajorVersion() override { return windows_major_version; }

  std::string local_time = "2026-01-02 03:04:05";
  std::string command_line = "qvnSetup.exe";
  std::string program_path = "C:\\Setup\\qvnSetup.exe";
  int beeps = 0;
  int error_boxes_suppressed = 0;
  std::vector<std::string> debug_output;
  // The environment, by exact name.
  std::map<std::string, std::string> environment;
  // A named object that another process made, as the machine holds it.
  struct NamedObject {
    bool mutex = true;  // false: an event, a semaphore... of that name
    MutexSecurity security;
    enum class State {
      kFree,
      kHeld,       // by another run, past any wait
      kAbandoned,  // its holder ended without letting it go
      kThisRun,    // taken by this run
    } state = State::kFree;
  };
  std::map<std::string, NamedObject> named_objects;  // by full name
  // The process token: its user and its enabled groups. With
  // Administrators among them it may make objects owned by that group, as
  // an elevated administrator's or the system account's token may.
  std::string token_user = "S-1-5-21-1004336348-1177238915-682003330-1001";
  std::vector<std::string> token_groups = {"S-1-1-0", "S-1-5-11", "S-1-5-32-545",
                                           kAdministratorsSid};
  struct LockWait {
    std::string name;
    uint32_t timeout_ms;
    bool operator==(const LockWait& o) const {
      return name == o.name && timeout_ms == o.timeout_ms;
    }
  };
  std::vector<LockWait> run_lock_waits;  // each wait on a run lock, in order
  bool run_lock_held = false;
  bool user_lock_held = false;
  Win32Error standard_user_error = kErrorSuccess;
  bool acting_as_user = false;
  int times_acted_as_user = 0;
  // The token ActAsStandardUser acts with, by its SIDs.
  TokenModel standard_user_token = ElevatedAdministratorRun();
  std::string user_profile = "C:\\Users\\Tester";
  // The machine's processes, as the process list would show them: the
  // program's file name, and what the system tells of the process.
  struct ListedProcess {
    std::string file_name;
    RunningProcess process;
  };
  std::vector<ListedProcess> processes;
  Win32Error find_processes_answer = kErrorSuccess;
  std::vector<std::string> processes_looked_for;  // each file_name asked for
  std::vector<std::string> system_folders = {"C:\\WINDOWS\\system32", "C:\\WINDOWS\\System",
                                             "C:\\WINDOWS"};
  std::string system_drive = "C:";
  std::string windows_folder = "C:\\WINDOWS";
  uint32_t windows_major_version = 10;
};

class TestPlatform {
 public:
  TestPlatform() {
    files.UseLocale(&locale);
    files.WatchIdentity(&system.acting_as_user);
    registry.WatchIdentity(&system.acting_as_user);
    modules.WatchIdentity(&system.acting_as_user);
  }
  Platform& platform() { return platform_; }
  // The same platform with another registry, file system or locale in the
  // place of the double's.
  Platform With(Registry& other_registry, FileSystem& other_files, Locale& other_locale) {
    return {other_registry, other_files, other_locale, system, system,
            system,         system,      warnings,     modules};
  }

  // The folder (no backslash at its end) is a user's: one made below a
  // drive's root, as an IDE in C:\D5 is.
  void MakeUserFolder(const std::string& folder) {
    files.SetFolderSecurity(folder, UserOwnedFolder());
  }
  // Such a folder's descriptor: its maker, a standard user, owns it, and
  // Authenticated Users may modify it, as the drive's root passes on.
  static SecurityInfo UserOwnedFolder() {
    SecurityInfo security;
    security.owner = kStandardUserAccount;
    security.dacl = {
        {true, kObjectInheritAce | kContainerInheritAce | kInheritedAce, kFileAllAccess,
         "S-1-5-32-544"},
        {true, kObjectInheritAce | kContainerInheritAce | kInheritedAce, kFileAllAccess,
         "S-1-5-18"},
        {true, kObjectInheritAce | kContainerInheritAce | kInheritedAce, 0x1301bf, "S-1-5-11"}};
    return security;
  }

  MemoryRegistry registry;
  VirtualFileSystem files;
  TestLocale locale;
  TestSystem system;
  // Each warning as a line of system.debug_output, as a run gives it.
  DebuggerWarnings warnings{system};
  FakeModuleLoader modules;

 private:
  Platform platform_{registry, files, locale, system, system, system, system, warnings, modules};
};

}  // namespace qvn

#endif  // QVN_TESTING_TEST_PLATFORM_H_
