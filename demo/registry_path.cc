#include "registry_path.h"

#include <stdexcept>

#include "toolkit/registry.h"

namespace demo {

HKEY SplitRoot(const std::string& path, std::string* sub) {
  const size_t slash = path.find('\\');
  const std::string hive = path.substr(0, slash);
  *sub = slash == std::string::npos ? std::string() : path.substr(slash + 1);
  if (hive == "HKCU") return HKEY_CURRENT_USER;
  if (hive == "HKLM") return HKEY_LOCAL_MACHINE;
  throw std::runtime_error("unknown registry root in " + path);
}

void WriteRegString(const std::string& key, const std::string& name, const std::string& text) {
  std::string sub;
  const HKEY root = SplitRoot(key, &sub);
  qvn::toolkit::PutString(root, sub, name, text);
}

}  // namespace demo
