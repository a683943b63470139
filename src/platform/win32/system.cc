#include <memory>
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/platform.h"
#include "platform/win32/security.h"
#include "platform/win32/windows.h"

namespace qvn {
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
        return static_cast<Win32Error>(GetLastError());
    }
  }

 private:
  ScopedHandle mutex_;
  bool held_ = false;
};

// A SID of the NT authority (S-1-5-...), built in place.
class NtSid {
 public:
  NtSid(DWORD first, DWORD second, BYTE count) : sid_(GetSidLengthRequired(count) / 4 + 1) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    InitializeSid(get(), &nt, count);
    *GetSidSubAuthority(get(), 0) = first;
    if (count > 1) *GetSidSubAuthority(get(), 1) = second;
  }
  PSID get() { return sid_.data(); }

 private:
  std::vector<DWORD> sid_;  // DWORDs for a SID's alignment
};

// The descriptor that a run makes a lock with. The system account and
// Administrators may do everything; on a user's lock, that user may wait
// on it, let it go and read who owns it (his own unelevated runs wait on
// it), not change who may; nobody else is granted anything.
class LockDescriptor {
 public:
  // user: null for the machine's lock.
  explicit LockDescriptor(PSID user)
      : system_(SECURITY_LOCAL_SYSTEM_RID, 0, 1),
        administrators_(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2) {
    PSID granted[] = {system_.get(), administrators_.get(), user};
    const DWORD rights[] = {MUTEX_ALL_ACCESS, MUTEX_ALL_ACCESS, kLockOpenRights};
    DWORD size = sizeof(ACL);
    for (PSID sid : granted)
      if (sid) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    acl_.assign(size / 4 + 1, 0);
    const auto acl = reinterpret_cast<PACL>(acl_.data());
    built_ = InitializeAcl(acl, size, ACL_REVISION) &&
             InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
    for (int i = 0; i < 3 && built_; ++i)
      if (granted[i]) built_ = AddAccessAllowedAce(acl, ACL_REVISION, rights[i], granted[i]);
    built_ = built_ && SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
    attributes_ = {sizeof attributes_, &descriptor_, FALSE};
  }
  LockDescriptor(const LockDescriptor&) = delete;
  LockDescriptor& operator=(const LockDescriptor&) = delete;

  // Whether the descriptor could be built; GetLastError tells why not.
  bool built() const { return built_; }
  // The owner the object is made with, which the system checks the run's
  // token may set; kept by the descriptor, not copied.
  void SetOwner(PSID owner) { SetSecurityDescriptorOwner(&descriptor_, owner, FALSE); }
  PSID administrators() { return administrators_.get(); }
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  NtSid system_, administrators_;
  std::vector<DWORD> acl_;
  SECURITY_DESCRIPTOR descriptor_;
  SECURITY_ATTRIBUTES attributes_;
  bool built_ = false;
};

// The user of the process token, copied out; kErrorSuccess or the error.
Win32Error ProcessUserSid(std::vector<DWORD>* sid) {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened))
    return static_cast<Win32Error>(GetLastError());
  const ScopedHandle token(opened);
  std::vector<DWORD> block(64);
  for (;;) {
    DWORD size = 0;
    if (GetTokenInformation(token.get(), TokenUser, block.data(),
                            static_cast<DWORD>(block.size() * 4), &size))
      break;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= block.size() * 4)
      return static_cast<Win32Error>(GetLastError());
    block.assign(size / 4 + 1, 0);
  }
  const PSID user = reinterpret_cast<const TOKEN_USER*>(block.data())->User.Sid;
  sid->assign(GetLengthSid(user) / 4 + 1, 0);
  if (!CopySid(static_cast<DWORD>(sid->size() * 4), sid->data(), user))
    return static_cast<Win32Error>(GetLastError());
  return kErrorSuccess;
}

// The owner and the access list of the object behind handle, which must
// have READ_CONTROL, for JudgeLockMutex.
Win32Error ReadMutexSecurity(HANDLE handle, MutexSecurity* found) {
  std::vector<DWORD> block(64);
  for (;;) {
    DWORD size = 0;
    if (GetKernelObjectSecurity(handle, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                block.data(), static_cast<DWORD>(block.size() * 4), &size))
      break;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= block.size() * 4)
      return static_cast<Win32Error>(GetLastError());
    block.assign(size / 4 + 1, 0);
  }
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(block.data(), &owner, &defaulted))
    return static_cast<Win32Error>(GetLastError());
  found->owner = SidText(owner);
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(block.data(), &present, &dacl, &defaulted))
    return static_cast<Win32Error>(GetLastError());
  found->has_dacl = present && dacl;
  found->dacl.clear();
  if (!found->has_dacl) return kErrorSuccess;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return static_cast<Win32Error>(GetLastError());
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    MutexAccessEntry entry;
    entry.flags = header->AceFlags;
    switch (header->AceType) {
      case ACCESS_ALLOWED_ACE_TYPE:
      case ACCESS_DENIED_ACE_TYPE: {
        // The two share a layout.
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        entry.allow = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
        entry.mask = allowed->Mask;
        entry.sid = SidText(const_cast<DWORD*>(&allowed->SidStart));
        break;
      }
      case ACCESS_DENIED_OBJECT_ACE_TYPE:
      case 10:  // ACCESS_DENIED_CALLBACK_ACE_TYPE
      case 12:  // ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE
        entry.allow = false;
        break;
      default:
        // An entry that may allow, for whom the tool does not read.
        entry.mask = MUTEX_ALL_ACCESS;
        break;
    }
    found->dacl.push_back(entry);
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
// Services ignores the prefix: its one namespace is the global one.)
// A private namespace (Vista on) would
// keep users from taking the name, but its lifetime is not safe: once the
// run that made it closes it (or ends), OpenPrivateNamespace fails while
// the objects in it live on, so a third run makes a second namespace and a
// second lock beside the first one's holder; nor does Windows before Vista
// or Wine have it. A name taken by somebody else is told by its owner and
// its access list instead, and given up at once.
Win32Error Win32System::LockRun(RunLockKind kind, uint32_t timeout_ms,
                                std::unique_ptr<RunLock>* lock, RunLockFinding* found) {
  lock->reset();
  *found = RunLockFinding();
  found->name = kMachineRunLockName;
  std::vector<DWORD> user_sid;
  Win32Error error = ProcessUserSid(&user_sid);
  if (error != kErrorSuccess) return error;
  const PSID user = user_sid.data();
  const std::string user_text = SidText(user);
  if (kind == RunLockKind::kUser) found->name = UserRunLockName(user_text);

  // Owned by Administrators where the token may set that (an elevated
  // administrator, the system account); otherwise by the system account
  // itself, or for a user's lock by that user, whose unelevated run cannot
  // make it otherwise. An unelevated run cannot make the machine's lock.
  // The system account's own lock needs no entry of its own for its user.
  const bool own_entry = kind == RunLockKind::kUser && !IsLockAdministratorsSide(user_text);
  LockDescriptor descriptor(own_entry ? user : nullptr);
  if (!descriptor.built()) return static_cast<Win32Error>(GetLastError());
  HANDLE mutex = nullptr;
  bool made = false;
  for (int attempt = 0; attempt < 2 && !mutex; ++attempt) {
    if (attempt == 0) {
      descriptor.SetOwner(descriptor.administrators());
    } else if (kind == RunLockKind::kUser || IsLockAdministratorsSide(user_text)) {
      descriptor.SetOwner(user);
    } else {
      break;
    }
    SetLastError(ERROR_SUCCESS);
    mutex = CreateMutexA(descriptor.attributes(), FALSE, found->name.c_str());
    error = static_cast<Win32Error>(GetLastError());
    made = mutex && error != ERROR_ALREADY_EXISTS;
    if (!mutex && error != ERROR_INVALID_OWNER) break;
  }
  // A lock that another kind of run made (the system account's, or one of
  // an earlier version of the tool, whose default descriptor gives
  // Administrators less than everything) is waited on with no more rights
  // than waiting takes.
  if (!mutex && error == ERROR_ACCESS_DENIED) {
    mutex = OpenMutexA(kLockOpenRights, FALSE, found->name.c_str());
    if (!mutex) error = static_cast<Win32Error>(GetLastError());
  }
  if (!mutex) {
    // The name is that of an event, a semaphore or the like.
    if (error == ERROR_INVALID_HANDLE) found->squat = LockSquat::kNotAMutex;
    return error;
  }
  auto run_lock = std::make_unique<Win32RunLock>(mutex);
  if (!made) {
    MutexSecurity security;
    error = ReadMutexSecurity(run_lock->get(), &security);
    if (error != kErrorSuccess) return error;
    found->squat = JudgeLockMutex(security, kind == RunLockKind::kUser ? user_text : std::string(),
                                  &found->sid);
    if (found->squat != LockSquat::kNone) return kErrorInvalidOwner;
  }
  const Win32Error result = run_lock->Wait(timeout_ms);
  if (result == kErrorSuccess) *lock = std::move(run_lock);
  return result;
}

}  // namespace qvn
