// A named kernel object made from the outside with a descriptor in SDDL, as
// another process leaves one under the name that qvnSetup.exe locks its runs
// with: another run, a run of another kind or version, or a user who took
// the name first. Also the tests' reading of such a descriptor back.
#ifndef QVN_TESTS_WINE_TOOLKIT_NAMED_OBJECT_H_
#define QVN_TESTS_WINE_TOOLKIT_NAMED_OBJECT_H_

#include <string>

#include "platform/win32/handle.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace toolkit {

// A mutex (taken by the thread that makes it, until Release) or an event.
// "D:NO_ACCESS_CONTROL" at the end of the SDDL gives a NULL DACL.
class NamedObject {
 public:
  enum class Kind { kHeldMutex, kFreeMutex, kEvent };
  NamedObject(const std::string& name, const std::string& sddl, Kind kind);
  ~NamedObject() { Release(); }
  NamedObject(const NamedObject&) = delete;
  NamedObject& operator=(const NamedObject&) = delete;

  // Made here, not found already there.
  bool made() const { return made_; }
  HANDLE get() const { return handle_.get(); }
  // Lets a held mutex go; the object lives on until this goes away.
  void Release();

 private:
  ScopedHandle handle_;
  bool made_;
  bool held_;
};

// The owner and access list of the mutex of that name, in SDDL, or what
// failed.
std::string MutexDescriptor(const std::string& name);

// The SID of this process's user, as "S-1-5-21-...".
std::string ProcessUserSid();

}  // namespace toolkit
}  // namespace qvn

#endif  // QVN_TESTS_WINE_TOOLKIT_NAMED_OBJECT_H_
