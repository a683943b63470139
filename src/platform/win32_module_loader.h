// The module loader over the real Win32 calls.
#ifndef QVN_PLATFORM_WIN32_MODULE_LOADER_H_
#define QVN_PLATFORM_WIN32_MODULE_LOADER_H_

#include "platform/module_loader.h"

namespace qvn {

class Win32ModuleLoader : public ModuleLoader {
 public:
  // A null result means the load failed, with the Win32 code in error; otherwise the module stays
  // loaded until the returned object is destroyed.
  std::unique_ptr<LoadedModule> LoadAsDataFile(const std::string& path, uint32_t* error) override;
  std::string SystemErrorMessage(uint32_t error) override;
  std::string ProgramPath() override;
  std::string ThreadLanguageAbbreviation() override;
  std::string WideToAnsi(const std::u16string& text) override;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_MODULE_LOADER_H_
