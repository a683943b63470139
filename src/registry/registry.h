// A registry object: a root, an access mask for opening, and at most one
// open key on which every value operation acts. The key is closed when the
// object goes away, on every path. A key refused as a registry link counts
// as missing, and says so (WarningSink::Warn). A failure names the open key
// (Exception::Where).
#ifndef QVN_REGISTRY_REGISTRY_H_
#define QVN_REGISTRY_REGISTRY_H_

#include <string>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/warning_sink.h"

namespace qvn {

class TRegistry {
 public:
  // Root HKEY_CURRENT_USER, access KEY_ALL_ACCESS, no key open; warnings
  // go to warnings, with the system's texts of their errors.
  TRegistry(Registry& api, WarningSink& warnings, Diagnostics& diagnostics);
  // The same over the platform's registry and sink.
  explicit TRegistry(Platform& platform)
      : TRegistry(platform.registry, platform.warnings, platform.diagnostics) {}
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  void SetRootKey(RootKey root) { root_ = root; }

  // Opens an existing key below the root with full access; false when it is
  // missing or a right is refused, and when it is a registry link or is
  // reached through one (Registry::OpenKey), which is also named in a
  // warning. No key is ever created.
  bool OpenKey(const std::string& path);
  // The same with read access only.
  bool OpenKeyReadOnly(const std::string& path);

  // The text of a string value up to its first NUL, unexpanded; empty when
  // the value is missing or has no data, or when no key is open. Raises
  // ERegistryException for data of another type, and with the Win32 code
  // when the value is there but cannot be read.
  std::string ReadString(const std::string& name);
  // Creates or replaces the value as REG_SZ; raises ERegistryException with
  // the Win32 code.
  void WriteString(const std::string& name, const std::string& text);
  // The same two in UTF-16, through the W calls, for a value that is read,
  // changed and written back: text of other programs that the ANSI code page
  // cannot hold keeps every character. The same rules and messages.
  std::u16string ReadStringW(const std::string& name);
  void WriteStringW(const std::string& name, const std::u16string& text);
  bool DeleteValue(const std::string& name);
  // Replaces list by the names of the open key's values, in enumeration
  // order; empty when the key cannot be queried. A name that cannot be
  // read is left out, and the error is named in a warning.
  void GetValueNames(std::vector<std::string>* list);

 private:
  bool Open(const std::string& path, uint32_t access);

  Registry& api_;
  WarningSink& warnings_;
  Diagnostics& diagnostics_;
  RootKey root_ = RootKey::kCurrentUser;
  RegistryKey key_ = 0;
  std::string where_;  // the open key, "HKCU\..." or "HKLM\...", as the messages name it
};

}  // namespace qvn

#endif  // QVN_REGISTRY_REGISTRY_H_
