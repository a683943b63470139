// A module loader for tests: modules are resource tables by exact path, and
// every load, free and attempt is counted so that a test can see that no
// module stays loaded.
#ifndef QVN_TESTING_FAKE_MODULE_LOADER_H_
#define QVN_TESTING_FAKE_MODULE_LOADER_H_

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/module_loader.h"
#include "platform/utf16.h"

namespace qvn {

class FakeModuleLoader : public ModuleLoader {
 public:
  // RT_RCDATA resources by name.
  using Resources = std::map<std::string, std::string>;

  // ModuleLoader.
  std::unique_ptr<LoadedModule> LoadAsDataFile(const std::string& path, Win32Error* error) override;

  // Test set-up.
  void AddModule(const std::string& path, Resources resources);
  // A module whose "DESCRIPTION" holds text as UTF-16 with a closing NUL.
  void AddPackage(const std::string& path, const std::u16string& description);
  // A module (added empty when there is none at path) whose resource of that
  // name runs past the end of the file: its read gives RcData::kDamaged.
  void AddDamaged(const std::string& path, const std::string& name = "DESCRIPTION");
  // A file that exists but does not load, with this error.
  void AddUnloadable(const std::string& path, Win32Error error = kErrorBadExeFormat);

  std::vector<std::string> attempts;  // every path asked for, in order
  // For each attempt, whether the thread acted as the standard user then
  // (read from the flag given to WatchIdentity, as TestSystem keeps it).
  std::vector<bool> attempts_as_user;
  void WatchIdentity(const bool* acting_as_user) { acting_as_user_ = acting_as_user; }
  std::vector<std::string> reads;  // every resource read, as path + ":" + name
  int loads = 0;                   // modules loaded so far
  int live = 0;                    // modules loaded and not yet freed

 private:
  class Module;
  std::map<std::string, Resources> modules_;
  std::map<std::string, uint32_t> unloadable_;
  std::set<std::string> damaged_;  // path + ":" + resource name
  const bool* acting_as_user_ = nullptr;
};

}  // namespace qvn

#endif  // QVN_TESTING_FAKE_MODULE_LOADER_H_
