#include "registry/registry.h"

#include "base/exceptions.h"
#include "base/text.h"

namespace qvn {
namespace {

// The text of a string value read whole (std::string by the A calls,
// std::u16string by the W calls): empty when the value is missing or holds
// no data; up to its first NUL when it is REG_SZ or REG_EXPAND_SZ. A read
// that fails for another reason than a missing value raises, with its code:
// a value that could not be read is not one that is not there.
// where: the key, for the failure's context.
template <typename Text>
Text StringOf(const std::string& where, const std::string& name, Win32Error rc, uint32_t type,
              Text data) {
  if (rc == kErrorFileNotFound) return Text();
  if (rc != kErrorSuccess)
    throw ERegistryException(Format("Failed to get data for '%s'", {name}), rc, where);
  if (data.empty()) return data;
  if (type != kRegSz && type != kRegExpandSz)
    throw ERegistryException(Format("Invalid data type for '%s'", {name}), kErrorSuccess, where);
  const size_t nul = data.find(typename Text::value_type());
  if (nul != Text::npos) data.resize(nul);
  return data;
}

void CheckWritten(const std::string& where, const std::string& name, Win32Error rc) {
  if (rc != kErrorSuccess)
    throw ERegistryException(Format("Failed to set data for '%s'", {name}), rc, where);
}

}  // namespace

TRegistry::TRegistry(Registry& api, WarningSink& warnings, Diagnostics& diagnostics)
    : api_(api), warnings_(warnings), diagnostics_(diagnostics) {}

TRegistry::~TRegistry() { api_.CloseKey(key_); }

// A key passed over for being a link is said, where a missing one is not:
// the step it skips is one that the user's own settings would have had.
bool TRegistry::Open(const std::string& path, uint32_t access) {
  RegistryKey key = 0;
  const Win32Error rc = api_.OpenKey(root_, path, access, &key);
  const std::string where = (root_ == RootKey::kLocalMachine ? "HKLM\\" : "HKCU\\") + path;
  if (rc == kErrorCantAccessFile)
    warnings_.Warn(
        Format("%s is a registry link, or is reached through one, or cannot be told from one: it "
               "is passed over as a key that is missing.",
               {where}));
  if (rc != kErrorSuccess) return false;
  api_.CloseKey(key_);
  key_ = key;
  where_ = where;
  return true;
}

bool TRegistry::OpenKey(const std::string& path) { return Open(path, kKeyAllAccess); }

bool TRegistry::OpenKeyReadOnly(const std::string& path) { return Open(path, kKeyRead); }

std::string TRegistry::ReadString(const std::string& name) {
  if (!key_) return "";
  uint32_t type = kRegNone;
  std::string data;
  const Win32Error rc = api_.QueryValue(key_, name, &type, &data);
  return StringOf(where_, name, rc, type, std::move(data));
}

void TRegistry::WriteString(const std::string& name, const std::string& text) {
  CheckWritten(where_, name,
               api_.SetValue(key_, name, kRegSz, std::string(text.c_str(), text.size() + 1)));
}

std::u16string TRegistry::ReadStringW(const std::string& name) {
  if (!key_) return u"";
  uint32_t type = kRegNone;
  std::u16string data;
  const Win32Error rc = api_.QueryValueW(key_, name, &type, &data);
  return StringOf(where_, name, rc, type, std::move(data));
}

void TRegistry::WriteStringW(const std::string& name, const std::u16string& text) {
  CheckWritten(where_, name,
               api_.SetValueW(key_, name, kRegSz, std::u16string(text.c_str(), text.size() + 1)));
}

bool TRegistry::DeleteValue(const std::string& name) {
  return api_.DeleteValue(key_, name) == kErrorSuccess;
}

// A name that cannot be read is no reason to pass over those that can: each
// one left out is a registration that stays behind, so the error is said
// and the others are taken.
void TRegistry::GetValueNames(std::vector<std::string>* list) {
  list->clear();
  if (!key_) return;
  const Win32Error rc = api_.GetValueNames(key_, list);
  if (rc == kErrorSuccess) return;
  warnings_.Warn(Format(list->empty()
                            ? "the value names of %s cannot be read, none is taken: %s"
                            : "a value name of %s cannot be read, the others are taken: %s",
                        {where_, diagnostics_.SystemErrorMessage(rc)}));
}

}  // namespace qvn
