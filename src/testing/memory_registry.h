// An in-memory registry for tests. Keys and value names match without
// regard to case; values enumerate sorted by name, case-insensitively, as
// Wine enumerates them. Each value is held as both kinds of call see it, the
// A calls as bytes and the W calls as UTF-16, the one converted from the
// other when it is set: string data through Latin-1 as the ANSI code page
// (testing/latin1.h, as TestLocale converts), other data as the same bytes.
// A key can refuse full access (read access is still granted), fail its
// writes, or fail its reads, or be a registry link to another key: an open
// follows it as Windows does, except that below HKEY_CURRENT_USER a key
// that is a link, or is reached through one, is refused as the Win32 layer
// refuses it (Registry::OpenKey). Every key opened and every write call made is
// noted, in order, so that a test can see the order of a step's changes.
#ifndef QVN_TESTING_MEMORY_REGISTRY_H_
#define QVN_TESTING_MEMORY_REGISTRY_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace qvn {

class MemoryRegistry : public Registry {
 public:
  struct Value {
    std::string name;
    uint32_t type = kRegSz;
    std::string data;     // as the A calls give it
    std::u16string wide;  // as the W calls give it
  };

  MemoryRegistry();
  ~MemoryRegistry() override;

  // Registry.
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

  // Test set-up and inspection, by root and key path as stored: no link
  // is followed.
  void CreateKey(RootKey root, const std::string& path);
  bool KeyExists(RootKey root, const std::string& path) const;
  // Sets a value, creating its key; string data gets no NUL added.
  void Put(RootKey root, const std::string& path, const std::string& name, uint32_t type,
           const std::string& data);
  // Sets a REG_SZ value with its terminating NUL, as Windows stores it.
  void PutString(RootKey root, const std::string& path, const std::string& name,
                 const std::string& text);
  // Sets a REG_SZ value as the W calls would, with its terminating NUL.
  void PutWideString(RootKey root, const std::string& path, const std::string& name,
                     const std::u16string& text);
  // The value, or nullptr when the key or value is missing.
  const Value* Get(RootKey root, const std::string& path, const std::string& name) const;
  // Every value of a key in enumeration order (empty when the key is missing).
  std::vector<Value> Values(RootKey root, const std::string& path) const;

  // Makes the key at path (made when missing) a registry link to the key at
  // target below target_root, which need not be there.
  void MakeLink(RootKey root, const std::string& path, RootKey target_root,
                const std::string& target);

  void DenyFullAccess(RootKey root, const std::string& path);
  void FailWrites(RootKey root, const std::string& path);
  // Every value read of the key fails with error, as when another program
  // deleted the key while it was open (ERROR_KEY_DELETED).
  void FailReads(RootKey root, const std::string& path, Win32Error error = kErrorKeyDeleted);
  // The name of that value cannot be read when the key's names are listed
  // (GetValueNames gives the others and this error); with name empty, the
  // key cannot be queried at all (no names).
  void FailValueName(RootKey root, const std::string& path, const std::string& name,
                     Win32Error error);

  // Keys opened so far and keys open now, to check access and release.
  int opens() const { return opens_; }
  int open_keys() const { return static_cast<int>(handles_.size()); }
  // Keys opened while the thread acted as the standard user (read from
  // *acting_as_user, as TestSystem keeps it): the registry is never reached
  // that way.
  void WatchIdentity(const bool* acting_as_user) { acting_as_user_ = acting_as_user; }
  int opens_as_user() const { return opens_as_user_; }
  // Each key opened, as "PATH with N open", N the keys open before it.
  const std::vector<std::string>& key_opens() const { return key_opens_; }
  // Each write call, whatever it answered: "set NAME = TEXT" (string data
  // up to its first NUL, the W calls' in Latin-1) or "delete NAME".
  const std::vector<std::string>& write_calls() const { return write_calls_; }
  void ForgetCalls() {
    key_opens_.clear();
    write_calls_.clear();
  }

 private:
  struct Key;
  Key* Find(RootKey root, const std::string& path) const;
  Key* FindOrCreate(RootKey root, const std::string& path);
  // The key an open of path reaches, every link on the way followed, and
  // at the last level too unless open_link; *through_link is set when a
  // link was followed. nullptr when there is none (or links loop).
  Key* Reach(RootKey root, const std::string& path, bool open_link, bool* through_link,
             int depth = 0) const;
  Key* FromHandle(RegistryKey key) const;
  // The value that a read of key finds, or nullptr with *rc the failure.
  const Value* Read(RegistryKey key, const std::string& name, Win32Error* rc);
  // The key that a change goes to, or nullptr with *rc the refusal.
  Key* Write(RegistryKey key, Win32Error* rc);

  std::unique_ptr<Key> roots_[2];
  std::map<RegistryKey, Key*> handles_;
  std::set<RegistryKey> read_only_;  // opened without the right to set values
  RegistryKey next_handle_ = 1;
  int opens_ = 0;
  const bool* acting_as_user_ = nullptr;
  int opens_as_user_ = 0;
  std::vector<std::string> key_opens_;
  std::vector<std::string> write_calls_;
};

}  // namespace qvn

#endif  // QVN_TESTING_MEMORY_REGISTRY_H_
