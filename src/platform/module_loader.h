// What the tool takes from the platform to read a package's resources: a
// module loaded as a data file only, so that none of its code runs. It is an
// interface so that the logic tests can hand the package step modules that
// are resource tables in memory (FakeModuleLoader); the real one is
// Win32ModuleLoader, over LoadLibraryExA.
#ifndef QVN_PLATFORM_MODULE_LOADER_H_
#define QVN_PLATFORM_MODULE_LOADER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/error_codes.h"

namespace qvn {

// What a resource read found.
enum class RcData {
  kFound,    // *bytes holds the resource
  kMissing,  // the module has no resource of that name
  kDamaged,  // the module names one, but its data lies beyond what the file holds
};

// A loaded module; it is freed when this object goes away.
class LoadedModule {
 public:
  virtual ~LoadedModule() = default;

  // The raw bytes of the RT_RCDATA resource of that name. A file cut short
  // inside the resource's data gives kDamaged, never a read past its end.
  virtual RcData ReadRcData(const std::string& name, std::string* bytes) = 0;
};

class ModuleLoader {
 public:
  virtual ~ModuleLoader() = default;

  // Loads a file as a data file (LOAD_LIBRARY_AS_DATAFILE). On failure
  // returns nullptr and sets *error to the Win32 error code.
  virtual std::unique_ptr<LoadedModule> LoadAsDataFile(const std::string& path,
                                                       Win32Error* error) = 0;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_MODULE_LOADER_H_
