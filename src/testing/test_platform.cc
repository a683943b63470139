#include "testing/test_platform.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/error_codes.h"
#include "testing/latin1.h"

namespace qvn {

std::string TestLocale::AnsiUpperCase(const std::string& s) {
  std::string result = s;
  for (size_t i = 0; i < result.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(result[i]);
    if (double_byte && IsLeadByte(result[i])) {
      ++i;  // the second byte of a character is no letter of its own
      continue;
    }
    // a-z, and the Latin-1 lower-case letters except the division sign.
    if ((u >= 'a' && u <= 'z') || (!double_byte && u >= 0xE0 && u <= 0xFE && u != 0xF7))
      result[i] = static_cast<char>(u - 0x20);
  }
  return result;
}

bool TestLocale::IsLeadByte(char byte) {
  const unsigned char u = static_cast<unsigned char>(byte);
  return double_byte && ((u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC));
}

int TestLocale::AnsiCompareText(const std::string& a, const std::string& b) {
  return AnsiUpperCase(a).compare(AnsiUpperCase(b));
}

void TestSystem::SetArguments(std::initializer_list<std::string> args) {
  command_line = "qvnSetup.exe";
  for (const std::string& arg : args)
    if (!arg.empty()) command_line += " \"" + arg + "\"";
}

namespace {
class TestImpersonation : public Impersonation {
 public:
  explicit TestImpersonation(bool* acting) : acting_(acting), before_(*acting) { *acting = true; }
  ~TestImpersonation() override { *acting_ = before_; }

 private:
  bool* acting_;
  bool before_;
};
}  // namespace

Win32Error TestSystem::ActAsStandardUser(std::unique_ptr<Impersonation>* acting) {
  acting->reset();
  if (standard_user_error != kErrorSuccess) return standard_user_error;
  ++times_acted_as_user;
  acting->reset(new TestImpersonation(&acting_as_user));
  return kErrorSuccess;
}

bool TestSystem::StandardUserIsGranted(const SecurityInfo& folder, uint32_t rights) {
  const uint32_t wanted = MapGenericFileRights(rights);
  return standard_user_error == kErrorSuccess &&
         GrantedAccess(folder, standard_user_token, wanted) == wanted;
}

std::string TestSystem::EnvironmentVariable(const std::string& name) {
  auto it = environment.find(name);
  return it == environment.end() ? std::string() : it->second;
}

std::string TestSystem::SystemErrorMessage(Win32Error error) {
  switch (error) {
    case kErrorFileNotFound:
      return "File not found.";
    case kErrorBadExeFormat:
      return "Bad EXE format.";
    default:
      return "Error " + std::to_string(error) + ".";
  }
}

std::string TestLocale::WideToAnsi(const std::u16string& text) { return Utf16ToLatin1(text); }

std::string TestLocale::AnsiToUtf8(const std::string& text) {
  std::string result;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      result += c;
    } else {
      result += static_cast<char>(0xC0 | (u >> 6));
      result += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return result;
}

std::u16string TestLocale::AnsiToWide(const std::string& text) { return Latin1ToUtf16(text); }

std::u16string TestLocale::WideUpperCase(const std::u16string& text) {
  std::u16string result = text;
  for (char16_t& c : result)
    if (c < 256)
      c = static_cast<unsigned char>(AnsiUpperCase(std::string(1, static_cast<char>(c)))[0]);
  return result;
}

namespace {

// A run lock of the test system while it is held: lets its mutex go, and
// with the last handle gone (one this run made) the name is free again.
class TestRunLock : public RunLock {
 public:
  TestRunLock(TestSystem* system, std::string name, bool made, bool* held)
      : system_(system), name_(std::move(name)), made_(made), held_(held) {
    *held_ = true;
  }
  ~TestRunLock() override {
    *held_ = false;
    if (made_)
      system_->named_objects.erase(name_);
    else
      system_->named_objects[name_].state = TestSystem::NamedObject::State::kFree;
  }

 private:
  TestSystem* system_;
  std::string name_;
  bool made_;
  bool* held_;
};

// The rights that an access list grants a token by its user and groups, as
// Windows' access check walks it: each right decided by the first entry
// that names it and matches; the owner may read and change the list.
uint32_t GrantedTo(const MutexSecurity& security, const std::string& user,
                   const std::vector<std::string>& groups) {
  const auto matches = [&](const std::string& sid) {
    return sid == user || std::find(groups.begin(), groups.end(), sid) != groups.end();
  };
  if (!security.has_dacl) return kMutexAllAccess;
  uint32_t granted = matches(security.owner) ? kMutexReadControl | kMutexWriteDac : 0;
  uint32_t denied = 0;
  for (const MutexAccessEntry& entry : security.dacl) {
    if ((entry.flags & 0x8) != 0 || !matches(entry.sid)) continue;
    const uint32_t rights = MapGenericMutexRights(entry.mask) & ~granted & ~denied;
    (entry.allow ? granted : denied) |= rights;
  }
  return granted;
}

}  // namespace

Win32Error TestSystem::LockRun(RunLockKind kind, uint32_t timeout_ms,
                               std::unique_ptr<RunLock>* lock, RunLockFinding* found) {
  lock->reset();
  *found = RunLockFinding();
  const bool user_lock = kind == RunLockKind::kUser;
  found->name = user_lock ? UserRunLockName(token_user) : kMachineRunLockName;
  bool* held = user_lock ? &user_lock_held : &run_lock_held;
  auto at = named_objects.find(found->name);
  if (at == named_objects.end()) {
    const bool administrator = std::find(token_groups.begin(), token_groups.end(),
                                         kAdministratorsSid) != token_groups.end();
    NamedObject made;
    if (administrator)
      made.security.owner = kAdministratorsSid;
    else if (user_lock || IsAdministratorsSide(token_user))
      made.security.owner = token_user;
    else
      return kErrorInvalidOwner;  // what making it with any owner the run may try answers
    made.security.dacl = {{true, 0, kMutexAllAccess, kLocalSystemSid},
                          {true, 0, kMutexAllAccess, kAdministratorsSid}};
    if (user_lock && !IsAdministratorsSide(token_user))
      made.security.dacl.push_back({true, 0, kLockOpenRights, token_user});
    made.state = NamedObject::State::kThisRun;
    named_objects[found->name] = made;
    run_lock_waits.push_back({found->name, timeout_ms});
    *lock = std::make_unique<TestRunLock>(this, found->name, true, held);
    return kErrorSuccess;
  }
  NamedObject& object = at->second;
  if (!object.mutex) {
    found->squat = LockSquat::kNotAMutex;
    return kErrorInvalidHandle;
  }
  // Made with all rights, else opened with those of a wait.
  const uint32_t granted = GrantedTo(object.security, token_user, token_groups);
  if ((granted & kMutexAllAccess) != kMutexAllAccess &&
      (granted & kLockOpenRights) != kLockOpenRights)
    return kErrorAccessDenied;
  found->squat = JudgeLockMutex(object.security, user_lock ? token_user : "", &found->sid);
  if (found->squat != LockSquat::kNone) return kErrorInvalidOwner;
  run_lock_waits.push_back({found->name, timeout_ms});
  if (object.state == NamedObject::State::kHeld) return kErrorWaitTimeout;
  object.state = NamedObject::State::kThisRun;
  *lock = std::make_unique<TestRunLock>(this, found->name, false, held);
  return kErrorSuccess;
}

Win32Error TestSystem::FindProcesses(const std::string& file_name,
                                     std::vector<RunningProcess>* found) {
  processes_looked_for.push_back(file_name);
  found->clear();
  if (find_processes_answer != kErrorSuccess) return find_processes_answer;
  const auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  for (const ListedProcess& listed : processes)
    if (lower(listed.file_name) == lower(file_name)) found->push_back(listed.process);
  return kErrorSuccess;
}

}  // namespace qvn
