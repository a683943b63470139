#include "journal/journal_registry.h"

#include <algorithm>

namespace qvn {
namespace {

bool IsString(uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// The data of other types in UTF-16 code units, as the W calls give it: an
// odd last byte fills the low half of a last unit.
std::u16string Units(const std::string& bytes) {
  std::u16string units;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const unsigned high = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | high << 8);
  }
  return units;
}

std::string Bytes(const std::u16string& units) {
  std::string bytes;
  for (char16_t c : units) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

}  // namespace

JournalRegistry::JournalRegistry(Registry& real, Locale& locale, Journal& journal, bool dry_run)
    : real_(real), locale_(locale), journal_(journal), dry_run_(dry_run) {}

Win32Error JournalRegistry::OpenKey(RootKey root, const std::string& path, uint32_t access,
                                    RegistryKey* key) {
  const Win32Error rc = real_.OpenKey(root, path, access, key);
  if (rc != kErrorSuccess) return rc;
  OpenedKey opened;
  opened.path = (root == RootKey::kLocalMachine ? "HKLM\\" : "HKCU\\") + path;
  opened.id = locale_.AnsiUpperCase(opened.path);
  opened.access = access;
  opened_.emplace_back(*key, std::move(opened));
  return rc;
}

void JournalRegistry::CloseKey(RegistryKey key) {
  for (auto it = opened_.begin(); it != opened_.end(); ++it) {
    if (it->first == key) {
      opened_.erase(it);
      break;
    }
  }
  real_.CloseKey(key);
}

const JournalRegistry::OpenedKey* JournalRegistry::Opened(RegistryKey key) const {
  for (const auto& opened : opened_)
    if (opened.first == key) return &opened.second;
  return nullptr;
}

JournalRegistry::Entry* JournalRegistry::Find(const OpenedKey& key, const std::string& id) {
  for (Entry& entry : overlay_)
    if (entry.id == id && entry.key_id == key.id) return &entry;
  return nullptr;
}

const LoggedValue* JournalRegistry::Kept(RegistryKey key, const std::string& name, Win32Error* rc) {
  const OpenedKey* opened = overlay_.empty() ? nullptr : Opened(key);
  const Entry* entry = opened ? Find(*opened, locale_.AnsiUpperCase(name)) : nullptr;
  if (!entry) return nullptr;
  *rc = entry->value ? kErrorSuccess : kErrorFileNotFound;
  return entry->value ? &*entry->value : nullptr;
}

Win32Error JournalRegistry::QueryValueInfo(RegistryKey key, const std::string& name, uint32_t* type,
                                           uint32_t* size) {
  Win32Error rc = kErrorSuccess;
  const LoggedValue* value = Kept(key, name, &rc);
  if (!value) return rc != kErrorSuccess ? rc : real_.QueryValueInfo(key, name, type, size);
  *type = value->type;
  *size = static_cast<uint32_t>(value->data.size());
  return kErrorSuccess;
}

Win32Error JournalRegistry::QueryValueData(RegistryKey key, const std::string& name,
                                           uint32_t max_size, uint32_t* type, std::string* data) {
  Win32Error rc = kErrorSuccess;
  const LoggedValue* value = Kept(key, name, &rc);
  if (!value)
    return rc != kErrorSuccess ? rc : real_.QueryValueData(key, name, max_size, type, data);
  *type = value->type;
  if (value->data.size() > max_size) return kErrorMoreData;
  *data = value->data;
  return kErrorSuccess;
}

std::optional<LoggedValue> JournalRegistry::Current(RegistryKey key, const std::string& name) {
  LoggedValue value;
  uint32_t size = 0;
  if (QueryValueInfo(key, name, &value.type, &size) != kErrorSuccess) return std::nullopt;
  if (size > 0 && QueryValueData(key, name, size, &value.type, &value.data) != kErrorSuccess)
    return std::nullopt;
  return value;
}

void JournalRegistry::Keep(const OpenedKey& key, const std::string& name,
                           std::optional<LoggedValue> value) {
  const std::string id = locale_.AnsiUpperCase(name);
  if (Entry* entry = Find(key, id)) {
    entry->value = std::move(value);
    return;
  }
  overlay_.push_back({key.id, name, id, std::move(value)});
}

Win32Error JournalRegistry::SetValue(RegistryKey key, const std::string& name, uint32_t type,
                                     const std::string& data) {
  const OpenedKey* opened = Opened(key);
  if (!opened) return real_.SetValue(key, name, type, data);
  const std::optional<LoggedValue> before = Current(key, name);
  const LoggedValue after{type, data, std::nullopt};
  if (dry_run_) {
    // What the real call would refuse: a key opened without the right.
    if (!(opened->access & kKeySetValue)) return kErrorAccessDenied;
    // Kept with its UTF-16 view too, for the W calls that read it later.
    LoggedValue kept = after;
    kept.wide = IsString(type) ? locale_.AnsiToWide(data) : Units(data);
    Keep(*opened, name, kept);
  } else {
    const Win32Error rc = real_.SetValue(key, name, type, data);
    if (rc != kErrorSuccess) return rc;
  }
  journal_.ValueChanged(opened->path, name, before, after);
  return kErrorSuccess;
}

Win32Error JournalRegistry::DeleteValue(RegistryKey key, const std::string& name) {
  const OpenedKey* opened = Opened(key);
  if (!opened) return real_.DeleteValue(key, name);
  const std::optional<LoggedValue> before = Current(key, name);
  if (dry_run_) {
    if (!(opened->access & kKeySetValue)) return kErrorAccessDenied;
    if (!before) return kErrorFileNotFound;
    Keep(*opened, name, std::nullopt);
  } else {
    const Win32Error rc = real_.DeleteValue(key, name);
    if (rc != kErrorSuccess) return rc;
  }
  journal_.ValueChanged(opened->path, name, before, std::nullopt);
  return kErrorSuccess;
}

Win32Error JournalRegistry::GetValueNames(RegistryKey key, std::vector<std::string>* names) {
  const Win32Error rc = real_.GetValueNames(key, names);
  const OpenedKey* opened = overlay_.empty() ? nullptr : Opened(key);
  if (rc != kErrorSuccess || !opened) return rc;
  // The real names without those deleted, in the real order; then the
  // names written anew, in the order they were first written.
  std::vector<std::string> ids;
  std::vector<std::string> result;
  for (const std::string& name : *names) {
    ids.push_back(locale_.AnsiUpperCase(name));
    const Entry* entry = Find(*opened, ids.back());
    if (!entry || entry->value) result.push_back(name);
  }
  for (const Entry& entry : overlay_)
    if (entry.key_id == opened->id && entry.value &&
        std::find(ids.begin(), ids.end(), entry.id) == ids.end())
      result.push_back(entry.name);
  names->swap(result);
  return rc;
}

Win32Error JournalRegistry::QueryValueInfoW(RegistryKey key, const std::string& name,
                                            uint32_t* type, uint32_t* size) {
  Win32Error rc = kErrorSuccess;
  const LoggedValue* value = Kept(key, name, &rc);
  if (!value) return rc != kErrorSuccess ? rc : real_.QueryValueInfoW(key, name, type, size);
  *type = value->type;
  *size = static_cast<uint32_t>(IsString(*type) ? 2 * value->wide->size() : value->data.size());
  return kErrorSuccess;
}

Win32Error JournalRegistry::QueryValueDataW(RegistryKey key, const std::string& name,
                                            uint32_t max_size, uint32_t* type,
                                            std::u16string* data) {
  Win32Error rc = kErrorSuccess;
  const LoggedValue* value = Kept(key, name, &rc);
  if (!value)
    return rc != kErrorSuccess ? rc : real_.QueryValueDataW(key, name, max_size, type, data);
  *type = value->type;
  const size_t size = IsString(*type) ? 2 * value->wide->size() : value->data.size();
  if (size > max_size) return kErrorMoreData;
  *data = *value->wide;
  return kErrorSuccess;
}

std::optional<LoggedValue> JournalRegistry::CurrentW(RegistryKey key, const std::string& name) {
  LoggedValue value;
  uint32_t size = 0;
  std::u16string wide;
  if (QueryValueInfoW(key, name, &value.type, &size) != kErrorSuccess) return std::nullopt;
  if (size > 0 && QueryValueDataW(key, name, size, &value.type, &wide) != kErrorSuccess)
    return std::nullopt;
  value.data = IsString(value.type) ? locale_.WideToAnsi(wide) : Bytes(wide);
  value.wide = wide;
  return value;
}

Win32Error JournalRegistry::SetValueW(RegistryKey key, const std::string& name, uint32_t type,
                                      const std::u16string& data) {
  const OpenedKey* opened = Opened(key);
  if (!opened) return real_.SetValueW(key, name, type, data);
  const std::optional<LoggedValue> before = CurrentW(key, name);
  const LoggedValue after{type, IsString(type) ? locale_.WideToAnsi(data) : Bytes(data), data};
  if (dry_run_) {
    if (!(opened->access & kKeySetValue)) return kErrorAccessDenied;
    Keep(*opened, name, after);
  } else {
    const Win32Error rc = real_.SetValueW(key, name, type, data);
    if (rc != kErrorSuccess) return rc;
  }
  journal_.ValueChanged(opened->path, name, before, after);
  return kErrorSuccess;
}

}  // namespace qvn
