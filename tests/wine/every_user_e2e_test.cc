// Every index Windows Help may keep of a changed contents file, with the
// real qvnSetup.exe under Wine: beside the file, in the Windows Help
// folder, and in the user's own places below the profile Wine records
// for him (Vista's layout: AppData\Local\Help, and the VirtualStore), for
// the IDE's files and for qvn.cnt. And a run that may not open the Windows
// Help key to write it, as an unelevated one cannot (Wine enforces the
// key's descriptor): it still merges the user's VirtualStore copies and
// deletes his own indexes, and leaves the machine's part alone.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "toolkit/scoped_key.h"

namespace qvn {
namespace e2e {
namespace {

const uint64_t kDay = 24ull * 60 * 60 * 10000000;  // FILETIME units

std::string LocalAppData() {
  char local[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableA("LOCALAPPDATA", local, sizeof local);
  if (length == 0 || length >= sizeof local) throw std::runtime_error("Wine sets LOCALAPPDATA");
  return local;
}
std::string WindowsHelp() {
  char windows[MAX_PATH] = {};
  const UINT length = GetSystemWindowsDirectoryA(windows, sizeof windows);
  if (length == 0 || length >= sizeof windows) throw std::runtime_error("no Windows folder");
  return std::string(windows, length) + "\\help";
}

// Windows Help's key, read-only for everyone while this lives; its own
// descriptor put back afterwards, on every path.
class ReadOnlyHelpKey {
 public:
  ReadOnlyHelpKey() {
    toolkit::ScopedKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWinHelpKey, 0, READ_CONTROL, key.out()) != ERROR_SUCCESS)
      throw std::runtime_error("cannot read the Windows Help key's descriptor");
    DWORD size = 0;
    RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, nullptr, &size);
    saved_.resize(size);
    if (size == 0 || RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, saved_.data(),
                                       &size) != ERROR_SUCCESS)
      throw std::runtime_error("cannot read the Windows Help key's descriptor");
    PSECURITY_DESCRIPTOR read_only = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;KR;;;WD)",
                                                              SDDL_REVISION_1, &read_only, nullptr))
      throw std::runtime_error("bad security descriptor");
    const LONG rc = Set(read_only);
    LocalFree(read_only);
    if (rc != ERROR_SUCCESS) throw std::runtime_error("cannot make the Windows Help key read-only");
  }
  ~ReadOnlyHelpKey() { EXPECT_EQ(ERROR_SUCCESS, Set(saved_.data())); }
  ReadOnlyHelpKey(const ReadOnlyHelpKey&) = delete;
  ReadOnlyHelpKey& operator=(const ReadOnlyHelpKey&) = delete;

 private:
  static LONG Set(PSECURITY_DESCRIPTOR descriptor) {
    toolkit::ScopedKey key;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWinHelpKey, 0, WRITE_DAC, key.out());
    if (rc == ERROR_SUCCESS)
      rc = RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor);
    return rc;
  }

  std::vector<char> saved_;
};

class EveryUserE2ETest : public E2ETest {
 protected:
  void SetUp() override {
    E2ETest::SetUp();
    local_ = LocalAppData();
    windows_help_ = WindowsHelp();
    // The user's copies of the scratch folder's files, as Windows keeps
    // them: the path without its drive.
    store_ = local_ + "\\VirtualStore" + ScratchDir().substr(2);
    user_help_made_ = !DirectoryExists(local_ + "\\Help");
    MakeDirs(local_ + "\\Help");
    ASSERT_TRUE(DirectoryExists(windows_help_));
    DeleteTree(store_);
    ide_ = Scratch("D5\\Help\\delphi5");
    help_ = Scratch("Help");
    PutString(HKEY_LOCAL_MACHINE, kWinHelpKey, "delphi5.hlp", Scratch("D5\\Help"));
    WriteFile(ide_ + ".ohc", ":Include vcl.toc\r\n");
    WriteFile(ide_ + ".ohi", ":Index VCL =vcl.hlp\r\n");
    WriteFile(ide_ + ".ohl", ":Link vcl.hlp\r\n");
    WriteFile(help_ + "\\qvn.cnt", ":Base qvn.hlp\r\n:Title Quorvane Help\r\n");
    MakeDirs(Scratch("Lib"));
  }
  void TearDown() override {
    for (const std::string& index : Indexes()) DeleteFile(index);
    if (user_help_made_) DeleteTree(local_ + "\\Help");
    DeleteTree(store_);
  }

  // Where Windows Help may keep an index of the IDE's files, of qvn.cnt.
  std::vector<std::string> IdeIndexes() const {
    return {ide_ + ".gid", windows_help_ + "\\delphi5.gid", local_ + "\\Help\\delphi5.gid",
            store_ + "\\D5\\Help\\delphi5.gid"};
  }
  std::vector<std::string> ProductIndexes() const {
    return {help_ + "\\qvn.gid", windows_help_ + "\\qvn.gid", local_ + "\\Help\\qvn.gid",
            store_ + "\\Help\\qvn.gid"};
  }
  std::vector<std::string> Indexes() const {
    std::vector<std::string> all = IdeIndexes();
    for (const std::string& index : ProductIndexes()) all.push_back(index);
    return all;
  }
  void Plant() {
    for (const std::string& index : Indexes()) WriteFile(index, "gid");
  }
  std::set<std::string> Left() const {
    std::set<std::string> left;
    for (const std::string& index : Indexes())
      if (FileExists(index)) left.insert(index);
    return left;
  }
  static std::set<std::string> Of(const std::vector<std::string>& indexes) {
    return std::set<std::string>(indexes.begin(), indexes.end());
  }
  ToolRun Install() { return RunTool("D5 " + Scratch("Lib") + " " + help_); }
  ToolRun Uninstall() { return RunTool("D5"); }

  std::string local_, windows_help_, store_, ide_, help_;
  bool user_help_made_ = false;
};

// Gone after an install and an uninstall that change the files they
// index, kept by a run that changes nothing, and kept where the file they
// index fails before its rename: the IDE's first one (the run ends there),
// or qvn.cnt (the IDE's files are done by then).
TEST_F(EveryUserE2ETest, EveryIndexOfAChangedFileGoes) {
  const struct {
    const char* what;
    bool installed_before;
    std::string read_only;  // the file made read-only, named in the error
    bool install;
    std::set<std::string> left;
  } cases[] = {
      {"an install", false, "", true, {}},
      {"the same install again", true, "", true, Of(Indexes())},
      {"the uninstall, which leaves qvn.cnt as it is", true, "", false, Of(ProductIndexes())},
      {"an uninstall that finds no line", false, "", false, Of(Indexes())},
      {"the IDE's contents file read-only", false, ide_ + ".ohc", true, Of(Indexes())},
      {"qvn.cnt read-only", false, help_ + "\\qvn.cnt", true, Of(ProductIndexes())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    if (c.installed_before) {
      EXPECT_EQ("", Install().debug_output);
    }
    if (!c.read_only.empty()) SetFileAttributesA(c.read_only.c_str(), FILE_ATTRIBUTE_READONLY);
    Plant();
    const ToolRun run = c.install ? Install() : Uninstall();
    if (!c.read_only.empty()) SetFileAttributesA(c.read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(0u, run.exit_code);
    if (c.read_only.empty()) {
      EXPECT_EQ("", run.debug_output);
    } else {
      EXPECT_EQ(0u, run.debug_output.find("qvnSetup: Cannot create file " + c.read_only))
          << run.debug_output;
    }
    EXPECT_EQ(c.left, Left());
    TearDown();
  }
}

// The installing user's run does the machine's part; then, with the key
// read-only for everyone, the runs behave as unelevated ones, as Active
// Setup's at that user's next logon: once his IDE has left copies in his
// VirtualStore, an install merges them and an uninstall takes the lines out
// again, each deleting his own indexes of the copies; the IDE's files,
// qvn.cnt, the Windows Help values and the machine's indexes stay as they
// were.
TEST_F(EveryUserE2ETest, AnUnelevatedRunDoesTheUsersPartAlone) {
  Plant();
  EXPECT_EQ("", Install().debug_output);
  EXPECT_TRUE(Left().empty());

  const std::string copies = store_ + "\\D5\\Help\\delphi5";
  WriteFile(copies + ".ohc", ":Include vcl.toc\r\n:Include user.toc\r\n");
  WriteFile(copies + ".ohl", ":Link vcl.hlp\r\n");
  // Machine-side files a day older, so that a rewrite shows even with the
  // same bytes.
  for (const std::string& path : {ide_ + ".ohc", ide_ + ".ohi", ide_ + ".ohl", help_ + "\\qvn.cnt"})
    SetLastWriteTime(path, LastWriteTime(path) - kDay);
  const auto machine = [this] {
    // The IDE's folder and the product's, but for the indexes planted
    // there, and the Windows Help key.
    std::vector<std::string> state =
        toolkit::SnapshotLines("Windows Help", SnapshotKey(HKEY_LOCAL_MACHINE, kWinHelpKey));
    for (const std::string& folder : {Scratch("D5\\Help"), help_})
      for (const auto& [name, entry] : SnapshotFiles(folder))
        if (name.size() < 4 || name.substr(name.size() - 4) != ".gid")
          state.push_back(folder + "\\" + name + " " + toolkit::Describe(entry));
    return state;
  };
  const std::vector<std::string> machine_before = machine();
  const std::set<std::string> users = {copies + ".gid", local_ + "\\Help\\delphi5.gid"};
  std::set<std::string> kept = Of(Indexes());
  for (const std::string& index : users) kept.erase(index);
  {
    ReadOnlyHelpKey read_only;
    for (const bool install : {true, false}) {
      SCOPED_TRACE(install ? "install" : "uninstall");
      Plant();
      const ToolRun run = install ? Install() : Uninstall();
      EXPECT_EQ(0u, run.exit_code);
      EXPECT_EQ("", run.debug_output);
      EXPECT_EQ(install ? ":Include vcl.toc\r\n:Include user.toc\r\n:Include qvn.toc\r\n"
                        : ":Include vcl.toc\r\n:Include user.toc\r\n",
                ReadFile(copies + ".ohc"));
      EXPECT_EQ(install ? ":Link vcl.hlp\r\n:Link qvn.hlp\r\n" : ":Link vcl.hlp\r\n",
                ReadFile(copies + ".ohl"));
      EXPECT_FALSE(FileExists(copies + ".ohi"));  // never made
      EXPECT_EQ(kept, Left());
      // The IDE's files, qvn.cnt and every value of the Windows Help key;
      // no temporary file beside them.
      EXPECT_EQ(machine_before, machine());
    }
  }
  // The key is as it was: a run that may write it does the machine's part
  // again.
  Plant();
  EXPECT_EQ("", Uninstall().debug_output);
  EXPECT_EQ(":Include vcl.toc\r\n", ReadFile(ide_ + ".ohc"));
  EXPECT_EQ(Of(ProductIndexes()), Left());
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
