// Registry set-up and read-back from the outside: values with their exact
// type and bytes, keys created with their parents and deleted whole. A
// missing key or value is an answer, not a failure; any other error throws
// std::runtime_error.
#ifndef QVN_TESTS_WINE_TOOLKIT_REGISTRY_H_
#define QVN_TESTS_WINE_TOOLKIT_REGISTRY_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/windows.h"
#include "toolkit/scoped_key.h"

namespace qvn {
namespace toolkit {

struct RegValue {
  DWORD type = REG_NONE;
  std::string data;  // raw bytes, exactly as stored
  bool operator==(const RegValue& o) const { return type == o.type && data == o.data; }
  bool operator!=(const RegValue& o) const { return !(*this == o); }
};
// REG_SZ holding text and its terminating NUL, as the tool writes strings.
RegValue Sz(const std::string& text);

using NamedValues = std::vector<std::pair<std::string, RegValue>>;

std::string RootName(HKEY root);  // "HKCU\", "HKLM\"
// The other way round: "HKCU\Software\X" gives HKEY_CURRENT_USER and
// *key "Software\X" (HKLM likewise); any other root throws.
HKEY SplitRoot(const std::string& path, std::string* key);

void CreateKey(HKEY root, const std::string& key);  // with any missing parents
bool KeyExists(HKEY root, const std::string& key);
// Missing is fine. A registry link inside goes as itself, never what it
// points at.
void DeleteKeyTree(HKEY root, const std::string& key);

// The full name the kernel gives a key of HKLM: "\REGISTRY\MACHINE\" and key.
std::wstring MachineKeyName(const std::string& key);
// Makes key below root (its parents when missing) a registry link to
// target, a key's full name such as MachineKeyName gives, as any user can
// in his own hive: a key made with REG_OPTION_CREATE_LINK whose REG_LINK
// value "SymbolicLinkValue" holds target in UTF-16 without a NUL.
// DeleteKeyTree takes it away again.
void MakeRegistryLink(HKEY root, const std::string& key, const std::wstring& target);
// Creates the key when missing, then sets the value with exactly these bytes.
void PutValue(HKEY root, const std::string& key, const std::string& name, DWORD type,
              const std::string& bytes);
void PutString(HKEY root, const std::string& key, const std::string& name,
               const std::string& text);  // REG_SZ, NUL included
// The same under a key named with its root ("HKCU\Software\X").
void PutString(const std::string& path, const std::string& name, const std::string& text);
void DeleteValue(HKEY root, const std::string& key, const std::string& name);  // missing is fine
// Type and bytes of one value; nullopt when the key or the value is missing.
std::optional<RegValue> ReadValue(HKEY root, const std::string& key, const std::string& name);
// The key's value names in the registry's enumeration order (empty if missing).
std::vector<std::string> ValueNames(HKEY root, const std::string& key);
// Name, type and bytes of every value, in enumeration order (empty if missing).
NamedValues Values(HKEY root, const std::string& key);

// Strings through the W calls, as UTF-16, so that text the ANSI code page
// cannot hold goes in and comes back unchanged; names are widened from ANSI.
RegValue WideSz(const std::wstring& text);  // REG_SZ: UTF-16LE bytes with the NUL
void PutWideString(HKEY root, const std::string& key, const std::string& name,
                   const std::wstring& text);
// Type and raw bytes as RegQueryValueExW gives them; nullopt when missing.
std::optional<RegValue> ReadWideValue(HKEY root, const std::string& key, const std::string& name);
// The same with a name that the ANSI code page may not hold.
void PutWideString(HKEY root, const std::string& key, const std::wstring& name,
                   const std::wstring& text);
// The key's value names as RegEnumValueW gives them (empty if missing).
std::vector<std::wstring> WideValueNames(HKEY root, const std::string& key);

// Of a key already open.
bool OpenKey(HKEY root, const std::string& key, REGSAM access, ScopedKey* out);  // false: missing
std::vector<std::string> SubkeyNames(HKEY key);
NamedValues Values(HKEY key);

}  // namespace toolkit
}  // namespace qvn

#endif  // QVN_TESTS_WINE_TOOLKIT_REGISTRY_H_
