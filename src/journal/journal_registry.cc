#include "journal/journal_registry.h"

#include <algorithm>

#include "platform/utf16.h"

namespace qvn {
namespace {

bool IsString(uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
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

const JournalRegistry::Entry* JournalRegistry::Kept(RegistryKey key, const std::string& name) {
  const OpenedKey* opened = overlay_.empty() ? nullptr : Opened(key);
  return opened ? Find(*opened, locale_.AnsiUpperCase(name)) : nullptr;
}

Win32Error JournalRegistry::QueryValue(RegistryKey key, const std::string& name, uint32_t* type,
                                       std::string* data) {
  const Entry* entry = Kept(key, name);
  if (!entry) return real_.QueryValue(key, name, type, data);
  if (!entry->value) return kErrorFileNotFound;
  *type = entry->value->type;
  *data = entry->value->data;
  return kErrorSuccess;
}

Win32Error JournalRegistry::QueryValueW(RegistryKey key, const std::string& name, uint32_t* type,
                                        std::u16string* data) {
  const Entry* entry = Kept(key, name);
  if (!entry) return real_.QueryValueW(key, name, type, data);
  if (!entry->value) return kErrorFileNotFound;
  *type = entry->value->type;
  *data = *entry->value->wide;
  return kErrorSuccess;
}

std::optional<LoggedValue> JournalRegistry::Current(RegistryKey key, const std::string& name,
                                                    bool wide) {
  LoggedValue value;
  if (!wide) {
    if (QueryValue(key, name, &value.type, &value.data) != kErrorSuccess) return std::nullopt;
    return value;
  }
  std::u16string units;
  if (QueryValueW(key, name, &value.type, &units) != kErrorSuccess) return std::nullopt;
  value.data = IsString(value.type) ? locale_.WideToAnsi(units) : BytesOfUtf16(units);
  value.wide = std::move(units);
  return value;
}

void JournalRegistry::Keep(const OpenedKey& key, const std::string& name,
                           std::optional<LoggedValue> value) {
  // Kept with its UTF-16 view too, for the W calls that read it later.
  if (value && !value->wide)
    value->wide =
        IsString(value->type) ? locale_.AnsiToWide(value->data) : Utf16FromBytes(value->data);
  const std::string id = locale_.AnsiUpperCase(name);
  if (Entry* entry = Find(key, id)) {
    entry->value = std::move(value);
    return;
  }
  overlay_.push_back({key.id, name, id, std::move(value)});
}

template <typename RealCall>
Win32Error JournalRegistry::Change(RegistryKey key, const std::string& name, bool wide,
                                   const std::optional<LoggedValue>& after, RealCall real_call) {
  const OpenedKey* opened = Opened(key);
  if (!opened) return real_call();
  const std::optional<LoggedValue> before = Current(key, name, wide);
  if (dry_run_) {
    // What the real call would refuse: any change through a key opened
    // without the right, and the deletion of a value that is not there.
    if (!(opened->access & kKeySetValue)) return kErrorAccessDenied;
    if (!after && !before) return kErrorFileNotFound;
    Keep(*opened, name, after);
  } else {
    const Win32Error rc = real_call();
    if (rc != kErrorSuccess) return rc;
  }
  journal_.ValueChanged(opened->path, name, before, after);
  return kErrorSuccess;
}

Win32Error JournalRegistry::SetValue(RegistryKey key, const std::string& name, uint32_t type,
                                     const std::string& data) {
  return Change(key, name, false, LoggedValue{type, data, std::nullopt},
                [&] { return real_.SetValue(key, name, type, data); });
}

Win32Error JournalRegistry::SetValueW(RegistryKey key, const std::string& name, uint32_t type,
                                      const std::u16string& data) {
  const std::string bytes = IsString(type) ? locale_.WideToAnsi(data) : BytesOfUtf16(data);
  return Change(key, name, true, LoggedValue{type, bytes, data},
                [&] { return real_.SetValueW(key, name, type, data); });
}

Win32Error JournalRegistry::DeleteValue(RegistryKey key, const std::string& name) {
  return Change(key, name, false, std::nullopt, [&] { return real_.DeleteValue(key, name); });
}

Win32Error JournalRegistry::GetValueNames(RegistryKey key, std::vector<std::string>* names) {
  const Win32Error rc = real_.GetValueNames(key, names);
  const OpenedKey* opened = overlay_.empty() ? nullptr : Opened(key);
  // A key that cannot be queried lists nothing, in a dry run too.
  if (!opened || (rc != kErrorSuccess && names->empty())) return rc;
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

}  // namespace qvn
