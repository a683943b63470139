// The contract suites over the journal, with another implementation below
// it, in a real run (every change passed on and logged) and in a dry run
// (every change kept in the journal's overlay, which later calls answer
// from): the three models of Windows, the real one, the doubles and the
// journal, are held to the same cases. Set-up goes to the implementation
// below, as the machine before the run; a look from outside sees what the
// run sees, in a dry run through the journal itself.
#ifndef QVN_TESTS_CONTRACT_JOURNAL_BACKENDS_H_
#define QVN_TESTS_CONTRACT_JOURNAL_BACKENDS_H_

#include <memory>
#include <string>

#include "file_system_contract.h"
#include "journal/journal.h"
#include "journal/journal_file_system.h"
#include "journal/journal_registry.h"
#include "platform/locale.h"
#include "registry_contract.h"

namespace qvn {

class JournalRegistryBackend : public RegistryBackend {
 public:
  // locale: the one that goes with below (the doubles' or Windows').
  JournalRegistryBackend(std::unique_ptr<RegistryBackend> below, std::unique_ptr<Locale> locale,
                         bool dry_run);
  Registry& api() override { return registry_; }
  void Put(const std::string& name, uint32_t type, const std::string& data) override;
  bool Raw(const std::string& name, uint32_t* type, std::string* data) override;
  void MakeKey(const std::string& subkey) override { below_->MakeKey(subkey); }
  void MakeLinkToMachine(const std::string& subkey, const std::string& target) override {
    below_->MakeLinkToMachine(subkey, target);
  }
  std::string MachineTarget(const std::string& target) override {
    return below_->MachineTarget(target);
  }

 private:
  std::unique_ptr<RegistryBackend> below_;
  std::unique_ptr<Locale> locale_;
  Journal journal_;
  JournalRegistry registry_;
  const bool dry_run_;
};

class JournalFileSystemBackend : public FileSystemBackend {
 public:
  JournalFileSystemBackend(std::unique_ptr<FileSystemBackend> below, std::unique_ptr<Locale> locale,
                           bool dry_run);
  FileSystem& files() override { return files_; }
  std::string dir() override { return below_->dir(); }
  void Put(const std::string& path, const std::string& bytes) override;
  void SetAttributes(const std::string& path, uint32_t attributes) override;
  std::shared_ptr<void> HoldOpen(const std::string& path, Hold how) override;
  int FilesInDir() override;
  void MakeHardLink(const std::string& link, const std::string& existing) override;
  void MakeDir(const std::string& path) override;
  void MakeFolderLink(const std::string& link, const std::string& target) override {
    below_->MakeFolderLink(link, target);
  }
  void MakeFileLink(const std::string& link, const std::string& target) override {
    below_->MakeFileLink(link, target);
  }
  void PutSparse(const std::string& path, uint64_t size) override { below_->PutSparse(path, size); }
  std::string ShortPathOf(const std::string& path) override { return below_->ShortPathOf(path); }
  std::vector<std::string> FileNames() override { return below_->FileNames(); }
  bool DoubleByte() override { return below_->DoubleByte(); }
  bool DryRun() override { return dry_run_; }

 private:
  std::unique_ptr<FileSystemBackend> below_;
  std::unique_ptr<Locale> locale_;
  Journal journal_;
  JournalFileSystem files_;
  const bool dry_run_;
};

// Factories for the suites' parameters: the journal in front of Below, with
// the locale that goes with it, in a real run or a dry one.
template <typename Below, typename BelowLocale, bool kDryRun>
std::unique_ptr<RegistryBackend> JournalRegistryOver() {
  return std::make_unique<JournalRegistryBackend>(std::make_unique<Below>(),
                                                  std::make_unique<BelowLocale>(), kDryRun);
}
template <typename Below, typename BelowLocale, bool kDryRun>
std::unique_ptr<FileSystemBackend> JournalFileSystemOver() {
  return std::make_unique<JournalFileSystemBackend>(std::make_unique<Below>(),
                                                    std::make_unique<BelowLocale>(), kDryRun);
}

}  // namespace qvn

#endif  // QVN_TESTS_CONTRACT_JOURNAL_BACKENDS_H_
