// The registry as the run sees it through the journal: every value written
// or deleted is recorded with its old and new data; in a dry run the change
// is kept here instead of being passed on, and later reads of that value,
// and the key's list of value names, answer with it. Keys are opened,
// read and closed on the real registry (none is ever created), so that a
// dry run meets the same keys and rights as a real one.
#ifndef QVN_JOURNAL_JOURNAL_REGISTRY_H_
#define QVN_JOURNAL_JOURNAL_REGISTRY_H_

#include <optional>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "platform/locale.h"
#include "platform/registry.h"

namespace qvn {

// Every call is its own here, so it stands on Registry rather than on
// ProxyRegistry: a call added later must be written for the dry run, not
// pass it by.
class JournalRegistry : public Registry {
 public:
  JournalRegistry(Registry& real, Locale& locale, Journal& journal, bool dry_run);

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

 private:
  struct OpenedKey {
    std::string path;  // "HKCU\Software\...", as the log names it
    std::string id;    // the same, upper-cased: keys match without regard to case
    uint32_t access = 0;
  };
  // A value the dry run wrote (value set) or deleted (value empty), with
  // both its ANSI and its UTF-16 view (value->wide), so that both kinds of
  // read answer from the one entry, whichever kind of call wrote it.
  struct Entry {
    std::string key_id;
    std::string name;
    std::string id;  // upper-cased name
    std::optional<LoggedValue> value;
  };

  const OpenedKey* Opened(RegistryKey key) const;
  // The dry run's entry for a value, or nullptr when it has none.
  Entry* Find(const OpenedKey& key, const std::string& id);
  // The dry run's entry for a value of key; nullptr when it has none, and
  // the registry below answers.
  const Entry* Kept(RegistryKey key, const std::string& name);
  // The value as the run sees it now, read as the A or the W calls see it;
  // nullopt when it is missing or unreadable.
  std::optional<LoggedValue> Current(RegistryKey key, const std::string& name, bool wide);
  void Keep(const OpenedKey& key, const std::string& name, std::optional<LoggedValue> value);
  // A write (after set) or a deletion (after empty) of a value: logged,
  // and passed on by real_call, or kept in a dry run.
  template <typename RealCall>
  Win32Error Change(RegistryKey key, const std::string& name, bool wide,
                    const std::optional<LoggedValue>& after, RealCall real_call);

  Registry& real_;
  Locale& locale_;
  Journal& journal_;
  const bool dry_run_;
  // Few keys are open at a time and a run changes few values: plain lists.
  std::vector<std::pair<RegistryKey, OpenedKey>> opened_;
  std::vector<Entry> overlay_;  // in the order first written
};

}  // namespace qvn

#endif  // QVN_JOURNAL_JOURNAL_REGISTRY_H_
