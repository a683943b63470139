// The module loader over the real Win32 calls.
#ifndef QVN_PLATFORM_WIN32_MODULE_LOADER_H_
#define QVN_PLATFORM_WIN32_MODULE_LOADER_H_

#include "platform/module_loader.h"

namespace qvn {

class Win32ModuleLoader : public ModuleLoader {
 public:
  std::unique_ptr<LoadedModule> LoadAsDataFile(const std::string& path, Win32Error* error) override;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_MODULE_LOADER_H_
