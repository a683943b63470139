// The registry interface over the real Win32 registry calls.
#ifndef QVN_PLATFORM_WIN32_REGISTRY_H_
#define QVN_PLATFORM_WIN32_REGISTRY_H_

#include <memory>
#include <string>

#include "platform/registry.h"
#include "platform/win32/nt_calls.h"
#include "platform/win32/windows.h"

namespace qvn {

// The full name of an open key as the object manager gives it
// ("\REGISTRY\USER\S-1-5-21-...\Software\Borland"); empty where it cannot.
// What names a key of the user's where NtQueryKey cannot (Windows 2000).
std::u16string KeyObjectName(const SystemExports& exports, void* key);

// Whether a key whose full name is key_name, opened at path below the key
// whose full name is root_name, is exactly that key of a user's hive: the
// root lies below \REGISTRY\USER\, and key_name is root_name and then the
// path's levels (an empty level, as of "A\\B" or a "\" at the end, is none
// to the registry either), which a link on the way would have changed into
// its target's. Compared as the registry compares key names. A name that
// could not be had (empty) is none of these.
bool IsUserKeyName(const SystemExports& exports, const std::u16string& key_name,
                   const std::u16string& root_name, const std::u16string& path);

class Win32Registry : public Registry {
 public:
  // With a table of the calls looked up at run time of its own: for a test
  // that makes the registry alone.
  Win32Registry();
  // With the platform's table.
  explicit Win32Registry(const SystemExports& exports);
  // With a table of its own, and query_key in the place of ntdll's
  // NtQueryKey: a test's, that answers as a system which does not know a
  // class of the call (Windows 2000 may not know KeyNameInformation) would.
  explicit Win32Registry(NtQueryKeyCall query_key);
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

  // What names the keys (NtQueryKey, and NtQueryObject where it does not
  // know the class; null where ntdll lacks it, and then no key of the
  // user's is taken) and compares their names.
  std::unique_ptr<SystemExports> own_exports_;
  const SystemExports& exports_;
  // The user's own key (RegOpenCurrentUser), opened at the first key below
  // it and held until the end, as the system holds HKEY_CURRENT_USER, and
  // its full name as the kernel gives it ("\REGISTRY\USER\S-1-5-21-...").
  RegistryKey user_root_ = 0;
  std::u16string user_root_name_;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_REGISTRY_H_
