// Implementation here must contain only Win32 specific code.
// The registry interface over the real Win32 registry calls.
#ifndef QVN_PLATFORM_WIN32_REGISTRY_H_
#define QVN_PLATFORM_WIN32_REGISTRY_H_

#include "platform/registry_interface.h"

namespace qvn {

class Win32Registry : public RegistryInterface {
 public:
  long OpenKey(RootKey root, const std::string& path, uint32_t access, RegistryKey* key) override;
  void CloseKey(RegistryKey key) override;
  long QueryValueInfo(RegistryKey key, const std::string& name, uint32_t* type,
                      uint32_t* size) override;
  long QueryValueData(RegistryKey key, const std::string& name, uint32_t max_size, uint32_t* type,
                      std::string* data) override;
  long SetValue(RegistryKey key, const std::string& name, uint32_t type,
                const std::string& data) override;
  long DeleteValue(RegistryKey key, const std::string& name) override;
  long GetValueNames(RegistryKey key, std::vector<std::string>* names) override;
  long QueryValueInfoW(RegistryKey key, const std::string& name, uint32_t* type,
                       uint32_t* size) override;
  long QueryValueDataW(RegistryKey key, const std::string& name, uint32_t max_size, uint32_t* type,
                       std::u16string* data) override;
  long SetValueW(RegistryKey key, const std::string& name, uint32_t type,
                 const std::u16string& data) override;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_REGISTRY_H_
