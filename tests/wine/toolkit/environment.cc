#include "toolkit/environment.h"

#include "platform/win32/windows.h"
#include "toolkit/failure.h"

namespace qvn {
namespace toolkit {

namespace {
void Set(const std::string& name, const std::optional<std::string>& value) {
  if (!SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr))
    Fail("cannot set the environment variable " + name, GetLastError());
}
}  // namespace

std::optional<std::string> GetEnvironment(const std::string& name) {
  std::string value(256, '\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD size =
        GetEnvironmentVariableA(name.c_str(), &value[0], static_cast<DWORD>(value.size()));
    if (size == 0)
      return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt
                                                      : std::optional<std::string>("");
    if (size < value.size()) return value.substr(0, size);
    value.assign(size, '\0');
  }
}

ScopedEnvironment::ScopedEnvironment(const std::string& name,
                                     const std::optional<std::string>& value)
    : name_(name), old_(GetEnvironment(name)) {
  Set(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  // A destructor must not throw; the variable is left as it is then.
  SetEnvironmentVariableA(name_.c_str(), old_ ? old_->c_str() : nullptr);
}

namespace {
const char kUserEnvironment[] = "Environment";
}  // namespace

ScopedUserVariable::ScopedUserVariable(const std::string& name, DWORD type, const std::string& text)
    : name_(name), old_(ReadValue(HKEY_CURRENT_USER, kUserEnvironment, name)) {
  PutValue(HKEY_CURRENT_USER, kUserEnvironment, name, type,
           std::string(text.c_str(), text.size() + 1));
}

ScopedUserVariable::~ScopedUserVariable() {
  if (old_)
    PutValue(HKEY_CURRENT_USER, kUserEnvironment, name_, old_->type, old_->data);
  else
    DeleteValue(HKEY_CURRENT_USER, kUserEnvironment, name_);
}

}  // namespace toolkit
}  // namespace qvn
