#include "registry/registry.h"

#include "base/exceptions.h"
#include "base/text.h"

namespace qvn {

TRegistry::TRegistry(Registry& api) : api_(api) {}

TRegistry::~TRegistry() { api_.CloseKey(key_); }

bool TRegistry::Open(const std::string& path, uint32_t access) {
  RegistryKey key = 0;
  if (api_.OpenKey(root_, path, access, &key) != kErrorSuccess) return false;
  api_.CloseKey(key_);
  key_ = key;
  return true;
}

bool TRegistry::OpenKey(const std::string& path) { return Open(path, kKeyAllAccess); }

bool TRegistry::OpenKeyReadOnly(const std::string& path) { return Open(path, kKeyRead); }

std::string TRegistry::ReadString(const std::string& name) {
  uint32_t type = kRegNone, size = 0;
  if (api_.QueryValueInfo(key_, name, &type, &size) != kErrorSuccess || size == 0) return "";
  std::string data;
  if (api_.QueryValueData(key_, name, size, &type, &data) != kErrorSuccess)
    throw ERegistryException(Format("Failed to get data for '%s'", {name}));
  if (type != kRegSz && type != kRegExpandSz)
    throw ERegistryException(Format("Invalid data type for '%s'", {name}));
  size_t nul = data.find('\0');
  if (nul != std::string::npos) data.resize(nul);
  return data;
}

void TRegistry::WriteString(const std::string& name, const std::string& text) {
  if (api_.SetValue(key_, name, kRegSz, std::string(text.c_str(), text.size() + 1)) !=
      kErrorSuccess)
    throw ERegistryException(Format("Failed to set data for '%s'", {name}));
}

std::u16string TRegistry::ReadStringW(const std::string& name) {
  uint32_t type = kRegNone, size = 0;
  if (api_.QueryValueInfoW(key_, name, &type, &size) != kErrorSuccess || size == 0) return u"";
  std::u16string data;
  if (api_.QueryValueDataW(key_, name, size, &type, &data) != kErrorSuccess)
    throw ERegistryException(Format("Failed to get data for '%s'", {name}));
  if (type != kRegSz && type != kRegExpandSz)
    throw ERegistryException(Format("Invalid data type for '%s'", {name}));
  size_t nul = data.find(u'\0');
  if (nul != std::u16string::npos) data.resize(nul);
  return data;
}

void TRegistry::WriteStringW(const std::string& name, const std::u16string& text) {
  if (api_.SetValueW(key_, name, kRegSz, std::u16string(text.c_str(), text.size() + 1)) !=
      kErrorSuccess)
    throw ERegistryException(Format("Failed to set data for '%s'", {name}));
}

bool TRegistry::DeleteValue(const std::string& name) {
  return api_.DeleteValue(key_, name) == kErrorSuccess;
}

void TRegistry::GetValueNames(std::vector<std::string>* list) {
  list->clear();
  if (api_.GetValueNames(key_, list) != kErrorSuccess) list->clear();
}

}  // namespace qvn
