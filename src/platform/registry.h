// What the tool takes from the Windows registry, at the level of the Win32
// calls behind it, so that a test double can stand in for the real one.
#ifndef QVN_PLATFORM_REGISTRY_H_
#define QVN_PLATFORM_REGISTRY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error_codes.h"

namespace qvn {

enum class RootKey { kCurrentUser, kLocalMachine };

// Access masks and value types, with the values Windows gives them.
constexpr uint32_t kKeyRead = 0x20019;       // KEY_READ
constexpr uint32_t kKeyAllAccess = 0xF003F;  // KEY_ALL_ACCESS
constexpr uint32_t kKeySetValue = 0x0002;    // KEY_SET_VALUE, part of KEY_ALL_ACCESS

constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegMultiSz = 7;

// An open key; 0 is no key.
using RegistryKey = uintptr_t;

class Registry {
 public:
  virtual ~Registry() = default;

  // Opens an existing key below root with the given access mask. Never
  // creates a key. Succeeds only when every right of the mask is granted.
  // Below HKEY_CURRENT_USER, whose keys the user may make registry links
  // (into HKEY_LOCAL_MACHINE, say), a key that is a link, or that is
  // reached through one at any level, is refused with kErrorCantAccessFile:
  // the key that is opened is the one at the path asked for in the user's
  // own hive, and no other.
  virtual Win32Error OpenKey(RootKey root, const std::string& path, uint32_t access,
                             RegistryKey* key) = 0;
  virtual void CloseKey(RegistryKey key) = 0;

  // The type and the whole raw data of a value (RegQueryValueExA): a value
  // that another program makes longer while it is read is read again at
  // its new size (ERROR_MORE_DATA), never cut short or taken for an error.
  // kErrorFileNotFound when the value is missing.
  virtual Win32Error QueryValue(RegistryKey key, const std::string& name, uint32_t* type,
                                std::string* data) = 0;
  // Creates or replaces a value with exactly these data bytes.
  virtual Win32Error SetValue(RegistryKey key, const std::string& name, uint32_t type,
                              const std::string& data) = 0;
  virtual Win32Error DeleteValue(RegistryKey key, const std::string& name) = 0;
  // The names of the key's values, in the registry's enumeration order:
  // every one that could be read, and the error of the first that could
  // not (kErrorSuccess when all could). None, and the error, when the key
  // cannot be queried. A value that another program deleted meanwhile is
  // no error.
  virtual Win32Error GetValueNames(RegistryKey key, std::vector<std::string>* names) = 0;

  // The same read and write through the W functions (RegQueryValueExW,
  // RegSetValueExW), for the values that are read, changed and written
  // back, whose text of other programs the ANSI code page may not hold:
  // string data stays UTF-16 on its way, in code units (other data too, its
  // bytes in pairs as platform/utf16.h packs them). The name is widened
  // from the ANSI code page.
  virtual Win32Error QueryValueW(RegistryKey key, const std::string& name, uint32_t* type,
                                 std::u16string* data) = 0;
  virtual Win32Error SetValueW(RegistryKey key, const std::string& name, uint32_t type,
                               const std::u16string& data) = 0;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_REGISTRY_H_
