// The contract suites over the test doubles, over the journal in front of
// them, in a real run and in a dry one, and over the forwarding bases in
// front of them, which must answer every case as the double itself does.
#include "file_system_contract.h"
#include "journal_backends.h"
#include "platform/proxy.h"
#include "registry_contract.h"
#include "rights_contract.h"
#include "testing/memory_registry.h"
#include "testing/test_platform.h"
#include "testing/virtual_file_system.h"

namespace qvn {
namespace {

constexpr RootKey kHkcu = RootKey::kCurrentUser;

// Set-up and looks from outside go straight to registry_, while the tests reach it through api().
// A derived backend can therefore put a wrapper in front of api() and still have Put, Raw and the
// key makers act on the same store below it. Every backend built has a registry of its own.
class MemoryRegistryBackend : public RegistryBackend {
 public:
  MemoryRegistryBackend() { registry_.CreateKey(kHkcu, kContractKey); }
  Registry& api() override { return registry_; }
  void Put(const std::string& name, uint32_t type, const std::string& data) override {
    registry_.Put(kHkcu, kContractKey, name, type, data);
  }
  bool Raw(const std::string& name, uint32_t* type, std::string* data) override {
    const MemoryRegistry::Value* value = registry_.Get(kHkcu, kContractKey, name);
    // For a missing value, type and data are left as the caller passed them.
    if (!value) return false;
    *type = value->type;
    *data = value->data;
    return true;
  }
  void MakeKey(const std::string& subkey) override {
    registry_.CreateKey(kHkcu, std::string(kContractKey) + "\\" + subkey);
  }
  void MakeLinkToMachine(const std::string& subkey, const std::string& target) override {
    // The target key holds a value named "target" whose data is its own path. MachineTarget reads
    // that value back under HKLM and not through the link, so it shows what became of the target
    // itself.
    registry_.PutString(RootKey::kLocalMachine, target, "target", target);
    registry_.MakeLink(kHkcu, std::string(kContractKey) + "\\" + subkey, RootKey::kLocalMachine,
                       target);
  }
  std::string MachineTarget(const std::string& target) override {
    const MemoryRegistry::Value* value = registry_.Get(RootKey::kLocalMachine, target, "target");
    // Cuts the data at its first NUL, so a stored terminator does not count in a comparison. Data
    // without a NUL comes back whole, since find then gives npos; a missing value gives an empty
    // string.
    return value ? value->data.substr(0, value->data.find('\0')) : std::string();
  }

 private:
  MemoryRegistry registry_;
};

class VirtualFileSystemBackend : public FileSystemBackend {
 public:
  explicit VirtualFileSystemBackend(bool double_byte = false) {
    files_.MakeDirectory(kDir);
    locale_.double_byte = double_byte;
    // files_ keeps only the pointer. locale_ is declared ahead of files_, so it is built before it
    // and destroyed after it.
    files_.UseLocale(&locale_);
  }
  FileSystem& files() override { return files_; }
  std::string dir() override { return kDir; }
  void Put(const std::string& path, const std::string& bytes) override {
    files_.Create(path, bytes);
  }
  void SetAttributes(const std::string& path, uint32_t attributes) override {
    files_.files()[path].attributes = attributes;
  }
  std::shared_ptr<void> HoldOpen(const std::string& path, Hold how) override {
    files_.HoldOpen(path, how != Hold::kReadSharingReads);
    // The pointer is null, but a shared_ptr given a deleter runs it even so when the last copy
    // goes, and that is what releases the path. The deleter captures this, so the hold must end
    // before the backend does.
    return std::shared_ptr<void>(nullptr, [this, path](void*) { files_.Release(path); });
  }
  int FilesInDir() override { return static_cast<int>(files_.files().size()); }
  std::vector<std::string> FileNames() override {
    // The closing backslash keeps out a sibling folder whose name merely starts alike. The second
    // test below drops what lies deeper: C:\qvn_fs_test\a.txt gives a.txt, while
    // C:\qvn_fs_test\sub\b.txt is left out.
    const std::string prefix = std::string(kDir) + "\\";
    std::vector<std::string> names;
    for (const auto& entry : files_.files())
      if (entry.first.compare(0, prefix.size(), prefix) == 0 &&
          entry.first.find('\\', prefix.size()) == std::string::npos)
        names.push_back(entry.first.substr(prefix.size()));
    return names;  // a map's keys come sorted
  }
  bool DoubleByte() override { return locale_.double_byte; }
  void MakeHardLink(const std::string& link, const std::string& existing) override {
    // Two entries alike stand for the one file with two names.
    files_.files()[existing].links = 2;
    // Copied after links was set, so both entries say 2. From here on they are separate entries: a
    // change to the bytes of one does not show in the other.
    files_.files()[link] = files_.files()[existing];
  }
  void MakeDir(const std::string& path) override { files_.MakeDirectory(path); }
  // The double keeps no targets: a folder link shows the target's files
  // under its own path, a file link the target's bytes.
  void MakeFolderLink(const std::string& link, const std::string& target) override {
    files_.MakeFolderLink(link);
    const std::string prefix = target + "\\";
    // The copies are gathered first and added after the walk. Were they added during it, a link
    // lying inside target would have its new entries match the prefix and be copied again. With
    // target C:\t and link C:\l, C:\t\a appears as C:\l\a as well. Files put in target later do
    // not show under the link.
    std::map<std::string, VirtualFileSystem::File> seen;
    for (const auto& [path, file] : files_.files())
      if (path.compare(0, prefix.size(), prefix) == 0)
        seen[link + "\\" + path.substr(prefix.size())] = file;
    for (auto& [path, file] : seen) files_.files()[path] = file;
  }
  void MakeFileLink(const std::string& link, const std::string& target) override {
    // The whole entry is copied before the flag is set, as the copy would otherwise overwrite it.
    // The target's own entry stays an ordinary file.
    files_.files()[link] = files_.files()[target];
    files_.files()[link].reparse_point = true;
  }
  void PutSparse(const std::string& path, uint64_t size) override {
    files_.CreateSparse(path, size);
  }
  // A name of its own for the last component, as the system makes one.
  std::string ShortPathOf(const std::string& path) override {
    // C:\qvn_fs_test\long name.txt becomes C:\qvn_fs_test\SHORT~1. The short name is fixed, so a
    // second call for the same folder points it at the newer path.
    const size_t slash = path.rfind('\\');
    const std::string short_path = path.substr(0, slash + 1) + "SHORT~1";
    files_.AddShortName(short_path, path);
    return short_path;
  }

 private:
  static constexpr char kDir[] = "C:\\qvn_fs_test";
  TestLocale locale_;
  VirtualFileSystem files_;
};

// A backend with the forwarding base in front of its interface; set-up and
// looks from outside still go to the double.
template <typename Below>
class ProxiedRegistryBackend : public Below {
 public:
  Registry& api() override { return proxy_; }

 private:
  // The qualified call bypasses virtual dispatch and gets the double from Below, which is fully
  // built by now. A plain api() would return proxy_ itself, which is still being built.
  ProxyRegistry proxy_{Below::api()};
};
template <typename Below>
class ProxiedFileSystemBackend : public Below {
 public:
  FileSystem& files() override { return proxy_; }

 private:
  // Qualified for the same reason as in ProxiedRegistryBackend. Below is default-constructed, so
  // over VirtualFileSystemBackend double_byte is false.
  ProxyFileSystem proxy_{Below::files()};
};

// The double's rights: its token that of an elevated administrator's run.
class TestSystemRightsBackend : public RightsBackend {
 public:
  Rights& rights() override { return system_; }
  bool ThreadActsAsAnother() override { return system_.acting_as_user; }
  void RefuseTheToken() override { system_.standard_user_error = kErrorAccessDenied; }
  std::string RecordedProfile() override { return system_.user_profile; }
  void SetEnvironment(const std::string& name, const std::string& value) override {
    system_.environment[name] = value;
  }

 protected:
  TestSystem system_;
};

// Overrides rights() alone: the token's refusal, the environment and the recorded profile still go
// to the inherited system_, so the cases see whether the proxy passes that state on.
class ProxyRightsBackend : public TestSystemRightsBackend {
 public:
  Rights& rights() override { return proxy_; }

 private:
  // system_ belongs to the base class, so it exists before proxy_ takes it and outlives it.
  ProxyRights proxy_{system_};
};

// The unary plus turns the captureless lambda into a plain function pointer, so the parameter is a
// factory and each call of it builds a new backend with empty state. The first argument must be
// unique among the instances of one suite, since GoogleTest builds the test names from it.
INSTANTIATE_TEST_SUITE_P(MemoryRegistry, RegistryContractTest,
                         ::testing::Values(+[]() -> std::unique_ptr<RegistryBackend> {
                           return std::make_unique<MemoryRegistryBackend>();
                         }));
INSTANTIATE_TEST_SUITE_P(VirtualFileSystem, FileSystemContractTest,
                         ::testing::Values(+[]() -> std::unique_ptr<FileSystemBackend> {
                           return std::make_unique<VirtualFileSystemBackend>();
                         }));
// Paths in code page 932, as the tests of the Win32 layer run once more.
INSTANTIATE_TEST_SUITE_P(VirtualFileSystemCp932, FileSystemContractTest,
                         ::testing::Values(+[]() -> std::unique_ptr<FileSystemBackend> {
                           // true reaches locale_.double_byte, which DoubleByte() reports to the
                           // suite.
                           return std::make_unique<VirtualFileSystemBackend>(true);
                         }));

// The last template argument tells the real run (false) from the dry one (true), here and for the
// file system below.
INSTANTIATE_TEST_SUITE_P(
    JournalOverMemoryRegistry, RegistryContractTest,
    ::testing::Values(JournalRegistryOver<MemoryRegistryBackend, TestLocale, false>));
INSTANTIATE_TEST_SUITE_P(
    DryRunOverMemoryRegistry, RegistryContractTest,
    ::testing::Values(JournalRegistryOver<MemoryRegistryBackend, TestLocale, true>));
INSTANTIATE_TEST_SUITE_P(
    JournalOverVirtualFileSystem, FileSystemContractTest,
    ::testing::Values(JournalFileSystemOver<VirtualFileSystemBackend, TestLocale, false>));
INSTANTIATE_TEST_SUITE_P(
    DryRunOverVirtualFileSystem, FileSystemContractTest,
    ::testing::Values(JournalFileSystemOver<VirtualFileSystemBackend, TestLocale, true>));

INSTANTIATE_TEST_SUITE_P(ProxyOverMemoryRegistry, RegistryContractTest,
                         ::testing::Values(+[]() -> std::unique_ptr<RegistryBackend> {
                           return std::make_unique<ProxiedRegistryBackend<MemoryRegistryBackend>>();
                         }));
INSTANTIATE_TEST_SUITE_P(
    ProxyOverVirtualFileSystem, FileSystemContractTest,
    ::testing::Values(+[]() -> std::unique_ptr<FileSystemBackend> {
      return std::make_unique<ProxiedFileSystemBackend<VirtualFileSystemBackend>>();
    }));

INSTANTIATE_TEST_SUITE_P(TestSystem, RightsContractTest,
                         ::testing::Values(+[]() -> std::unique_ptr<RightsBackend> {
                           return std::make_unique<TestSystemRightsBackend>();
                         }));
INSTANTIATE_TEST_SUITE_P(ProxyOverTestSystem, RightsContractTest,
                         ::testing::Values(+[]() -> std::unique_ptr<RightsBackend> {
                           return std::make_unique<ProxyRightsBackend>();
                         }));

}  // namespace
}  // namespace qvn
