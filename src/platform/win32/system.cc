#include <memory>
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/platform.h"
#include "platform/win32/run_lock_entry.h"
#include "platform/win32/security.h"
#include "platform/win32/windows.h"

namespace qvn {

MutexAccessEntry LockEntryOf(const ACE_HEADER* ace) {
  MutexAccessEntry entry;
  const BYTE type = ace->AceType;
  entry.flags = ace->AceFlags;
  // An allowing or denying entry (the two share a layout); one of the
  // denying kinds; or one that may allow, for whom the tool does not read.
  entry.allow = type != ACCESS_DENIED_ACE_TYPE && type != ACCESS_DENIED_OBJECT_ACE_TYPE &&
                type != 10 && type != 12;  // the denying callback kinds
  entry.mask = MUTEX_ALL_ACCESS;
  if (type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_DENIED_ACE_TYPE) {
    const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace);
    entry.mask = allowed->Mask;
    entry.sid = SidText(const_cast<DWORD*>(&allowed->SidStart));
  }
  return entry;
}

namespace {

// Owns the mutex handle from its creation on; lets the mutex go only once
// this run has taken it.
class Win32RunLock : public RunLock {
 public:
  explicit Win32RunLock(HANDLE mutex) : mutex_(mutex) {}
  ~Win32RunLock() override {
    if (held_) ReleaseMutex(mutex_.get());
  }

  HANDLE get() const { return mutex_.get(); }

  // How the wait for the mutex ended: kErrorSuccess when it is held now.
  Win32Error Wait(uint32_t timeout_ms) {
    switch (WaitForSingleObject(mutex_.get(), timeout_ms)) {
      case WAIT_OBJECT_0:
      case WAIT_ABANDONED:  // its run was killed; this run does its whole work all the same
        held_ = true;
        return kErrorSuccess;
      case WAIT_TIMEOUT:
        return kErrorWaitTimeout;
      default:
        return LastError();
    }
  }

 private:
  ScopedHandle mutex_;
  bool held_ = false;
};

// A SID of the NT authority with up to two parts after it, laid out as
// Windows lays out a SID.
struct NtSid {
  BYTE revision, count;
  SID_IDENTIFIER_AUTHORITY authority;
  DWORD rids[2];
  PSID get() const { return const_cast<NtSid*>(this); }
};
const NtSid kLocalSystem = {SID_REVISION, 1, SECURITY_NT_AUTHORITY, {SECURITY_LOCAL_SYSTEM_RID}};
const NtSid kAdministrators = {
    SID_REVISION, 2, SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}};

// The descriptor that a run makes a lock with. The system account and
// Administrators may do everything; on a user's lock, that user may wait
// on it, let it go and read who owns it (his own unelevated runs wait on
// it), not change who may; nobody else is granted anything. The owner is
// set before each try: the system checks that the run's token may set it.
class LockDescriptor {
 public:
  // user: null for the machine's lock.
  explicit LockDescriptor(PSID user) {
    const auto acl = reinterpret_cast<PACL>(acl_);
    built_ = InitializeAcl(acl, sizeof acl_, ACL_REVISION) &&
             AddAccessAllowedAce(acl, ACL_REVISION, MUTEX_ALL_ACCESS, kLocalSystem.get()) &&
             AddAccessAllowedAce(acl, ACL_REVISION, MUTEX_ALL_ACCESS, kAdministrators.get()) &&
             (!user || AddAccessAllowedAce(acl, ACL_REVISION, kLockOpenRights, user)) &&
             InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
             SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
  }
  LockDescriptor(const LockDescriptor&) = delete;
  LockDescriptor& operator=(const LockDescriptor&) = delete;

  // Whether the descriptor could be built; GetLastError tells why not.
  bool built() const { return built_; }
  // Kept by the descriptor, not copied.
  void SetOwner(PSID owner) { SetSecurityDescriptorOwner(&descriptor_, owner, FALSE); }
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  // Room for three entries of the longest SID Windows makes (68 bytes).
  DWORD acl_[64];
  SECURITY_DESCRIPTOR descriptor_;
  SECURITY_ATTRIBUTES attributes_ = {sizeof attributes_, &descriptor_, FALSE};
  bool built_ = false;
};

// Whether the mutex behind handle (opened with READ_CONTROL) is user's lock
// (user empty: the machine's), by the rules of JudgeLockMutex read
// straight off its descriptor; kErrorSuccess or the error. A lock's
// descriptor is a hundred bytes; one too long for the buffer is no lock
// either, but the run says so as one it cannot open.
Win32Error JudgeLockHandle(HANDLE handle, const std::string& user, RunLockFinding* found) {
  DWORD block[256];
  DWORD size = 0;
  PSID owner = nullptr;
  BOOL defaulted = FALSE, present = FALSE;
  PACL dacl = nullptr;
  if (!GetKernelObjectSecurity(handle, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                               block, sizeof block, &size) ||
      !GetSecurityDescriptorOwner(block, &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(block, &present, &dacl, &defaulted))
    return LastError();
  found->sid = SidText(owner);
  if (!IsLockSide(found->sid, user)) {
    found->squat = LockSquat::kForeignOwner;
    return kErrorSuccess;
  }
  found->sid.clear();
  if (!present || !dacl) {
    found->squat = LockSquat::kOpenToOthers;
    return kErrorSuccess;
  }
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return LastError();
    const MutexAccessEntry entry = LockEntryOf(static_cast<const ACE_HEADER*>(ace));
    if (LetsOthersSeize(entry, user)) {
      found->squat = LockSquat::kOpenToOthers;
      found->sid = entry.sid;
      return kErrorSuccess;
    }
  }
  return kErrorSuccess;
}

}  // namespace

std::string Win32System::CommandLine() {
  const char* line = GetCommandLineA();
  return line ? std::string(line) : std::string();
}

namespace {

// A module loaded for one call and freed on every path.
class ScopedModule {
 public:
  explicit ScopedModule(HMODULE module) : module_(module) {}
  ~ScopedModule() {
    if (module_) FreeLibrary(module_);
  }
  ScopedModule(const ScopedModule&) = delete;
  ScopedModule& operator=(const ScopedModule&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

}  // namespace

// user32.dll only when a beep is due, which is never on an installer's run:
// importing it would make every run pay for its start-up. It is loaded by
// its full path in the system folder, never by a bare name that a planted
// DLL beside an elevated tool could answer.
void Win32System::MessageBeep() {
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const std::string path = std::string(folder, length) + "\\user32.dll";
  ScopedModule user32(LoadLibraryExA(path.c_str(), nullptr, 0));
  if (!user32.get()) return;
  using MessageBeepFunction = BOOL(WINAPI*)(UINT);
  // Through void (*)(), the type that any function pointer may pass as.
  const auto beep = reinterpret_cast<MessageBeepFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32.get(), "MessageBeep")));
  if (beep) beep(0);
}

void Win32System::DebugOutput(const std::string& text) { OutputDebugStringA(text.c_str()); }

void Win32System::SuppressErrorBoxes() {
  // The mode replaces the one inherited from the installer, which may have
  // turned off more boxes; those stay off. (GetErrorMode came with Vista.)
  const UINT inherited = SetErrorMode(0);
  SetErrorMode(inherited | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::string Win32System::EnvironmentVariable(const std::string& name) {
  // The size asked for first counts the closing NUL; the value may change
  // in between, so it is asked again until it fits.
  std::vector<char> value(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return "";
    if (length < value.size()) return std::string(value.data(), length);
    value.resize(length);
  }
}

std::string Win32System::SystemErrorMessage(Win32Error error) {
  char* buffer = nullptr;
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = buffer ? std::string(buffer, length) : std::string();
  LocalFree(buffer);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  if (text.empty()) text = "GetLastError() = " + std::to_string(error);
  return text;
}

std::string Win32System::ProgramPath() {
  // Grows the buffer until the path fits: a truncated path names no value.
  std::vector<char> path(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "";
    if (length < path.size()) break;
    path.resize(path.size() * 2);
  }
  DWORD needed = GetLongPathNameA(path.data(), nullptr, 0);
  if (needed == 0) return path.data();
  std::vector<char> long_path(needed);
  DWORD length = GetLongPathNameA(path.data(), long_path.data(), needed);
  if (length == 0 || length >= needed) return path.data();
  return std::string(long_path.data(), length);
}

std::string Win32System::LocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Digit by digit: printf's formatting would bring the C library's whole
  // machinery for it into the exe.
  std::string text = "0000-00-00 00:00:00";
  const auto put = [&text](size_t end, unsigned value) {
    for (size_t i = end; value != 0 && i-- > 0 && text[i] != '-' && text[i] != ' ';) {
      text[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  put(4, now.wYear);
  put(7, now.wMonth);
  put(10, now.wDay);
  put(13, now.wHour);
  put(16, now.wMinute);
  put(19, now.wSecond);
  return text;
}

// Only the name in the global namespace: a session's own (Local\) would
// let a run in another session, or one that found the global name taken,
// run beside the others unserialised. (Windows 2000 without Terminal
// Services ignores the prefix: its one namespace is the global one.) A
// private namespace (Vista on) would keep users from taking the name, but
// its lifetime is not safe: once the run that made it closes it (or ends),
// OpenPrivateNamespace fails while the objects in it live on, so a third
// run makes a second namespace and a second lock beside the first one's
// holder; nor does Windows before Vista or Wine have it. A name taken by
// somebody else is told by its owner and its access list instead, and
// given up at once.
Win32Error Win32System::LockRun(RunLockKind kind, uint32_t timeout_ms,
                                std::unique_ptr<RunLock>* lock, RunLockFinding* found) {
  lock->reset();
  found->name = kMachineRunLockName;
  found->squat = LockSquat::kNone;
  found->sid.clear();
  PSID user = nullptr;
  const Win32Error own = OwnUser(&user);
  if (own != ERROR_SUCCESS) return own;
  // The user whose lock it is; empty for the machine's.
  std::string lock_user = SidText(user);
  const bool user_lock = kind == RunLockKind::kUser;
  const bool administrators_side = IsAdministratorsSide(lock_user);
  if (user_lock)
    found->name = UserRunLockName(lock_user);
  else
    lock_user.clear();

  // Owned by Administrators where the token may set that (an elevated
  // administrator, the system account); otherwise by the system account
  // itself, or for a user's lock by that user, whose unelevated run cannot
  // make it otherwise. An unelevated run cannot make the machine's lock.
  // The system account's own lock needs no entry of its own for its user.
  LockDescriptor descriptor(user_lock && !administrators_side ? user : nullptr);
  if (!descriptor.built()) return LastError();
  HANDLE mutex = nullptr;
  bool made = false;
  Win32Error error = kErrorSuccess;
  for (int attempt = 0; attempt < 2 && !mutex; ++attempt) {
    if (attempt == 1 && !user_lock && !administrators_side) break;
    descriptor.SetOwner(attempt == 0 ? kAdministrators.get() : user);
    SetLastError(ERROR_SUCCESS);
    mutex = calls_.create_mutex(descriptor.attributes(), FALSE, found->name.c_str());
    error = LastError();
    made = mutex && error != ERROR_ALREADY_EXISTS;
    if (!mutex && error != ERROR_INVALID_OWNER) break;
  }
  // A lock that another kind of run made (the system account's, or one of
  // an earlier version of the tool, whose default descriptor gives
  // Administrators less than everything) is waited on with no more rights
  // than waiting takes.
  if (!mutex && error == ERROR_ACCESS_DENIED) {
    mutex = OpenMutexA(kLockOpenRights, FALSE, found->name.c_str());
    if (!mutex) error = LastError();
  }
  if (!mutex) {
    // The name is that of an event, a semaphore or the like.
    if (error == ERROR_INVALID_HANDLE) found->squat = LockSquat::kNotAMutex;
    return error;
  }
  auto run_lock = std::make_unique<Win32RunLock>(mutex);
  if (!made) {
    error = JudgeLockHandle(run_lock->get(), lock_user, found);
    if (error != kErrorSuccess) return error;
    if (found->squat != LockSquat::kNone) return kErrorInvalidOwner;
  }
  const Win32Error result = run_lock->Wait(timeout_ms);
  if (result == kErrorSuccess) *lock = std::move(run_lock);
  return result;
}

}  // namespace qvn
