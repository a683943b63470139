// The registry interface over the real Win32 registry calls.
#ifndef QVN_PLATFORM_WIN32_REGISTRY_H_
#define QVN_PLATFORM_WIN32_REGISTRY_H_

#include "platform/registry.h"

namespace qvn {

class Win32Registry : public Registry {
 public:
  Win32Error OpenKey(RootKey root, const std::string& path, uint32_t access,
                     RegistryKey* key) override;
  void CloseKey(RegistryKey key) override;
  Win32Error QueryValue(RegistryKey key, const std::string& name, uint32_t* type,
                        std::string* data) override;
  Win32Error SetValue(RegistryKey key, const std::string& name, uint32_t type,
                      const std::string& data) override;
  Win32Error DeleteValue(RegistryKey key, const std::string& name) override;
  Win32Error GetValueNames(RegistryKey key, std::vector<std::string>* names) override;
  Win32Error QueryValueW(RegistryKey key, const std::string& name, uint32_t* type,
                         std::u16string* data) override;
  Win32Error SetValueW(RegistryKey key, const std::string& name, uint32_t type,
                       const std::u16string& data) override;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_REGISTRY_H_
