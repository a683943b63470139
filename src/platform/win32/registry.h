// The registry interface over the real Win32 registry calls.
#ifndef QVN_PLATFORM_WIN32_REGISTRY_H_
#define QVN_PLATFORM_WIN32_REGISTRY_H_

#include <string>

#include "platform/registry.h"

namespace qvn {

// The full name of an open key as the object manager gives it
// ("\REGISTRY\USER\S-1-5-21-...\Software\Borland"); empty where it cannot.
// What names a key of the user's where NtQueryKey cannot (Windows 2000).
std::u16string KeyObjectName(void* key);

class Win32Registry : public Registry {
 public:
  Win32Registry() = default;
  ~Win32Registry() override;
  Win32Registry(const Win32Registry&) = delete;
  Win32Registry& operator=(const Win32Registry&) = delete;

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

 private:
  // A key below the user's own key, checked to be no registry link and
  // reached through none.
  Win32Error OpenUserKey(const std::string& path, uint32_t access, RegistryKey* key);

  // The user's own key (RegOpenCurrentUser), opened at the first key below
  // it and held until the end, as the system holds HKEY_CURRENT_USER, and
  // its full name as the kernel gives it ("\REGISTRY\USER\S-1-5-21-...").
  RegistryKey user_root_ = 0;
  std::u16string user_root_name_;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_REGISTRY_H_
