// An environment variable of this process set for a while: the programs it
// starts inherit it, which is how an installer or a support person hands
// qvnSetup.exe its switches.
#ifndef QVN_TESTS_WINE_TOOLKIT_ENVIRONMENT_H_
#define QVN_TESTS_WINE_TOOLKIT_ENVIRONMENT_H_

#include <optional>
#include <string>

#include "platform/win32/windows.h"
#include "toolkit/registry.h"

namespace qvn {
namespace toolkit {

// The variable's value, nullopt when it is not set.
std::optional<std::string> GetEnvironment(const std::string& name);

// Sets name to value (nullopt: removes it) and puts back what it was when
// it goes away.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const std::string& name, const std::optional<std::string>& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A value of the current user's environment (HKCU "Environment"), which
// the tool reads the user's PATH from, set for a while as a string of type
// type, and put back as it was when this goes away.
class ScopedUserVariable {
 public:
  ScopedUserVariable(const std::string& name, DWORD type, const std::string& text);
  ~ScopedUserVariable();
  ScopedUserVariable(const ScopedUserVariable&) = delete;
  ScopedUserVariable& operator=(const ScopedUserVariable&) = delete;

 private:
  std::string name_;
  std::optional<RegValue> old_;
};

}  // namespace toolkit
}  // namespace qvn

#endif  // QVN_TESTS_WINE_TOOLKIT_ENVIRONMENT_H_
