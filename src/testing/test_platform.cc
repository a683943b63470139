#include "testing/test_platform.h"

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

// Marks the test system's lock as held while it lives.
class TestRunLock : public RunLock {
 public:
  explicit TestRunLock(bool* held) : held_(held) { *held_ = true; }
  ~TestRunLock() override { *held_ = false; }

 private:
  bool* held_;
};

}  // namespace

Win32Error TestSystem::LockRun(uint32_t timeout_ms, std::unique_ptr<RunLock>* lock) {
  run_lock_waits.push_back(timeout_ms);
  lock->reset();
  if (run_lock_answer == kErrorSuccess) *lock = std::make_unique<TestRunLock>(&run_lock_held);
  return run_lock_answer;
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
