#include "testing/memory_registry.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/utf16.h"
#include "testing/latin1.h"

namespace qvn {
namespace {

// Registry names compare case-insensitively, folded to lower case as Wine
// folds them (so "_x" sorts before "Alpha"); ASCII is enough for a test store.
std::string Fold(const std::string& s) {
  std::string folded = s;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// Empty parts are dropped, so "\Software\\Other\" gives "Software" and "Other", and an empty path
// gives no parts and thus names the root.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Data of these types is text and is converted character by character; data of other types is
// carried over as raw bytes.
bool IsString(uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// The data as the W calls see data set through the A calls...
std::u16string WideOf(uint32_t type, const std::string& bytes) {
  return IsString(type) ? Latin1ToUtf16(bytes) : Utf16FromBytes(bytes);
}

// ...and the other way round.
std::string BytesOf(uint32_t type, const std::u16string& wide) {
  return IsString(type) ? Utf16ToLatin1(wide) : BytesOfUtf16(wide);
}

// A write call as write_calls() notes it: string data up to its first NUL.
std::string Noted(const std::string& name, const std::string& data) {
  // Without a NUL, find gives npos and substr keeps the whole data. For example, "ab" with its NUL
  // stored under "x" is noted as "set x = ab".
  return "set " + name + " = " + data.substr(0, data.find('\0'));
}

}  // namespace

struct MemoryRegistry::Key {
  std::map<std::string, std::unique_ptr<Key>> subkeys;  // by folded name
  std::vector<Value> values;
  // A registry link: the key it stands for.
  std::optional<std::pair<RootKey, std::string>> link;
  bool deny_full_access = false;
  bool fail_writes = false;
  Win32Error read_error = kErrorSuccess;
  // FailValueName: by folded value name, "" for the whole key.
  std::map<std::string, Win32Error> name_errors;

  // The pointer is good only until a value is added to or removed from this key, since either may
  // move the elements.
  Value* FindValue(const std::string& name) {
    std::string folded = Fold(name);
    for (Value& v : values)
      if (Fold(v.name) == folded) return &v;
    return nullptr;
  }

  // Values stay sorted by name, case-insensitively, as Wine keeps and
  // enumerates them.
  void Store(const std::string& name, uint32_t type, const std::string& data,
             const std::u16string& wide) {
    // A replaced value keeps its place and the spelling of its name from when it was first stored;
    // type and both forms of the data change together.
    if (Value* v = FindValue(name)) {
      v->type = type;
      v->data = data;
      v->wide = wide;
      return;
    }
    std::string folded = Fold(name);
    // Finds the first name that sorts after the new one. With "_x" and "beta" stored, "Alpha" goes
    // in before "beta"; when no name is greater it goes at the end.
    auto at = std::find_if(values.begin(), values.end(),
                           [&](const Value& v) { return Fold(v.name) > folded; });
    values.insert(at, Value{name, type, data, wide});
  }
  void Store(const std::string& name, uint32_t type, const std::string& data) {
    Store(name, type, data, WideOf(type, data));
  }
};

MemoryRegistry::MemoryRegistry() {
  roots_[0] = std::make_unique<Key>();
  roots_[1] = std::make_unique<Key>();
}

// Destroying the roots needs the full definition of Key, which is known at this point.
MemoryRegistry::~MemoryRegistry() = default;

MemoryRegistry::Key* MemoryRegistry::Find(RootKey root, const std::string& path) const {
  // The comparison serves as the index: 1 for the local machine, 0 for any other root.
  Key* key = roots_[root == RootKey::kLocalMachine].get();
  for (const std::string& part : SplitPath(path)) {
    auto it = key->subkeys.find(Fold(part));
    if (it == key->subkeys.end()) return nullptr;
    key = it->second.get();
  }
  return key;
}

MemoryRegistry::Key* MemoryRegistry::FindOrCreate(RootKey root, const std::string& path) {
  Key* key = roots_[root == RootKey::kLocalMachine].get();
  for (const std::string& part : SplitPath(path)) {
    // Indexing creates an empty slot for a new name, and the reference lets the next line fill it
    // in place. Missing parents are created on the way down.
    std::unique_ptr<Key>& sub = key->subkeys[Fold(part)];
    if (!sub) sub = std::make_unique<Key>();
    key = sub.get();
  }
  return key;
}

MemoryRegistry::Key* MemoryRegistry::Reach(RootKey root, const std::string& path, bool open_link,
                                           bool* through_link, int depth) const {
  // Windows gives up on a chain of links past a bound; a loop is one.
  constexpr int kDeepest = 32;
  if (depth > kDeepest) return nullptr;
  Key* key = roots_[root == RootKey::kLocalMachine].get();
  const std::vector<std::string> parts = SplitPath(path);
  for (size_t i = 0; i < parts.size(); ++i) {
    auto it = key->subkeys.find(Fold(parts[i]));
    if (it == key->subkeys.end()) return nullptr;
    key = it->second.get();
    if (key->link && !(open_link && i + 1 == parts.size())) {
      *through_link = true;
      key = Reach(key->link->first, key->link->second, false, through_link, depth + 1);
      if (!key) return nullptr;
    }
  }
  return key;
}

// Null for a handle that was never given out or is already closed.
MemoryRegistry::Key* MemoryRegistry::FromHandle(RegistryKey key) const {
  auto it = handles_.find(key);
  return it == handles_.end() ? nullptr : it->second;
}

Win32Error MemoryRegistry::OpenKey(RootKey root, const std::string& path, uint32_t access,
                                   RegistryKey* handle) {
  if (acting_as_user_ && *acting_as_user_) ++opens_as_user_;
  *handle = 0;
  // The user's keys are opened without following a link at the last level,
  // and then refused when they are one or lie behind one.
  const bool users = root == RootKey::kCurrentUser;
  bool through_link = false;
  Key* key = Reach(root, path, users, &through_link);
  if (!key) return kErrorFileNotFound;
  // Anything beyond read access counts as asking for write rights.
  if (key->deny_full_access && (access & ~kKeyRead) != 0) return kErrorAccessDenied;
  if (users && (through_link || key->link)) return kErrorCantAccessFile;
  ++opens_;
  key_opens_.push_back(path + " with " + std::to_string(handles_.size()) + " open");
  *handle = next_handle_++;
  handles_[*handle] = key;
  // A key opened without KEY_SET_VALUE refuses changes, as on Windows.
  if ((access & kKeySetValue) == 0) read_only_.insert(*handle);
  return kErrorSuccess;
}

void MemoryRegistry::CloseKey(RegistryKey handle) {
  // Erasing an unknown handle does nothing, so closing handle 0, as a TRegistry that never opened
  // a key does, is harmless.
  handles_.erase(handle);
  read_only_.erase(handle);
}

// A bad handle is reported first, then a fault set by FailReads, and only then a missing value.
// The fault therefore hides whether the value exists.
const MemoryRegistry::Value* MemoryRegistry::Read(RegistryKey handle, const std::string& name,
                                                  Win32Error* rc) {
  Key* key = FromHandle(handle);
  if (!key || key->read_error != kErrorSuccess) {
    *rc = key ? key->read_error : kErrorInvalidHandle;
    return nullptr;
  }
  const Value* value = key->FindValue(name);
  *rc = value ? kErrorSuccess : kErrorFileNotFound;
  return value;
}

// Gives the key only if it may be changed. A bad handle outranks refused access, which comes
// either from FailWrites or from a handle opened without the right to set values.
MemoryRegistry::Key* MemoryRegistry::Write(RegistryKey handle, Win32Error* rc) {
  Key* key = FromHandle(handle);
  *rc = !key                                                ? kErrorInvalidHandle
        : key->fail_writes || read_only_.count(handle) != 0 ? kErrorAccessDenied
                                                            : kErrorSuccess;
  return *rc == kErrorSuccess ? key : nullptr;
}

Win32Error MemoryRegistry::QueryValue(RegistryKey handle, const std::string& name, uint32_t* type,
                                      std::string* data) {
  Win32Error rc;
  // On failure type and data are left as the caller had them.
  if (const Value* v = Read(handle, name, &rc)) {
    *type = v->type;
    *data = v->data;
  }
  return rc;
}

Win32Error MemoryRegistry::QueryValueW(RegistryKey handle, const std::string& name, uint32_t* type,
                                       std::u16string* data) {
  Win32Error rc;
  if (const Value* v = Read(handle, name, &rc)) {
    *type = v->type;
    *data = v->wide;
  }
  return rc;
}

Win32Error MemoryRegistry::SetValue(RegistryKey handle, const std::string& name, uint32_t type,
                                    const std::string& data) {
  // Noted before the access check, so refused writes appear in the log too.
  write_calls_.push_back(Noted(name, data));
  Win32Error rc;
  if (Key* key = Write(handle, &rc)) key->Store(name, type, data);
  return rc;
}

Win32Error MemoryRegistry::SetValueW(RegistryKey handle, const std::string& name, uint32_t type,
                                     const std::u16string& data) {
  // The log is kept in bytes, so characters beyond Latin-1 show there as "?".
  write_calls_.push_back(Noted(name, Utf16ToLatin1(data)));
  Win32Error rc;
  // The UTF-16 text is stored as given beside its converted bytes: a W read returns every
  // character, while an A read gets "?" for those beyond Latin-1.
  if (Key* key = Write(handle, &rc)) key->Store(name, type, BytesOf(type, data), data);
  return rc;
}

Win32Error MemoryRegistry::DeleteValue(RegistryKey handle, const std::string& name) {
  // As with the set calls, the attempt is noted even when it is refused or finds nothing.
  write_calls_.push_back("delete " + name);
  Win32Error rc;
  Key* key = Write(handle, &rc);
  if (!key) return rc;
  const std::string folded = Fold(name);
  auto it = std::find_if(key->values.begin(), key->values.end(),
                         [&](const Value& v) { return Fold(v.name) == folded; });
  if (it == key->values.end()) return kErrorFileNotFound;
  key->values.erase(it);
  return kErrorSuccess;
}

Win32Error MemoryRegistry::GetValueNames(RegistryKey handle, std::vector<std::string>* names) {
  names->clear();
  Key* key = FromHandle(handle);
  if (!key) return kErrorInvalidHandle;
  if (key->name_errors.count("")) return key->name_errors[""];
  Win32Error first_error = kErrorSuccess;
  for (const Value& v : key->values) {
    const auto failed = key->name_errors.find(Fold(v.name));
    if (failed == key->name_errors.end())
      names->push_back(v.name);
    else if (first_error == kErrorSuccess)
      first_error = failed->second;
  }
  return first_error;
}

void MemoryRegistry::CreateKey(RootKey root, const std::string& path) { FindOrCreate(root, path); }

bool MemoryRegistry::KeyExists(RootKey root, const std::string& path) const {
  return Find(root, path) != nullptr;
}

void MemoryRegistry::Put(RootKey root, const std::string& path, const std::string& name,
                         uint32_t type, const std::string& data) {
  FindOrCreate(root, path)->Store(name, type, data);
}

void MemoryRegistry::PutString(RootKey root, const std::string& path, const std::string& name,
                               const std::string& text) {
  // The closing NUL is part of the stored data, as WriteString stores it.
  Put(root, path, name, kRegSz, text + '\0');
}

void MemoryRegistry::PutWideString(RootKey root, const std::string& path, const std::string& name,
                                   const std::u16string& text) {
  const std::u16string data = text + u'\0';
  // Both forms are passed in because widening the converted bytes again would lose characters
  // beyond Latin-1.
  FindOrCreate(root, path)->Store(name, kRegSz, BytesOf(kRegSz, data), data);
}

// Null when the key or the value is missing. The pointer leads into the store, so adding or
// deleting a value in that key may invalidate it.
const MemoryRegistry::Value* MemoryRegistry::Get(RootKey root, const std::string& path,
                                                 const std::string& name) const {
  Key* key = Find(root, path);
  return key ? key->FindValue(name) : nullptr;
}

std::vector<MemoryRegistry::Value> MemoryRegistry::Values(RootKey root,
                                                          const std::string& path) const {
  Key* key = Find(root, path);
  // A copy, so later changes to the key do not alter it; a missing key gives the same empty list
  // as a key without values.
  return key ? key->values : std::vector<Value>();
}

void MemoryRegistry::MakeLink(RootKey root, const std::string& path, RootKey target_root,
                              const std::string& target) {
  FindOrCreate(root, path)->link = std::make_pair(target_root, target);
}

void MemoryRegistry::DenyFullAccess(RootKey root, const std::string& path) {
  // Looked at only when a key is opened, so handles already open keep their rights.
  FindOrCreate(root, path)->deny_full_access = true;
}

void MemoryRegistry::FailWrites(RootKey root, const std::string& path) {
  // Looked at on every write, so it also stops handles that were opened earlier.
  FindOrCreate(root, path)->fail_writes = true;
}

void MemoryRegistry::FailReads(RootKey root, const std::string& path, Win32Error error) {
  // Also takes effect on handles already open; setting kErrorSuccess makes reads work again.
  FindOrCreate(root, path)->read_error = error;
}

void MemoryRegistry::FailValueName(RootKey root, const std::string& path, const std::string& name,
                                   Win32Error error) {
  FindOrCreate(root, path)->name_errors[Fold(name)] = error;
}

}  // namespace qvn
