// The contract suites over the real Win32 layer (run under Wine): a key
// below HKEY_CURRENT_USER and a folder in the temporary folder, set up and
// read through the plain Win32 calls; and over the journal in front of it,
// in a real run and in a dry one.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_system_contract.h"
#include "journal_backends.h"
#include "platform/win32/handle.h"
#include "platform/win32/platform.h"
#include "platform/win32/registry.h"
#include "platform/win32/windows.h"
#include "registry_contract.h"
#include "rights_contract.h"
#include "toolkit/registry.h"
#include "toolkit/unix_side.h"

namespace qvn {
namespace {

// The cases work through api_, the layer under test, while Put and Raw go through key_ with plain
// Win32 calls, so what one side writes is checked by the other. The key exists from the
// constructor to the destructor.
class Win32RegistryBackend : public RegistryBackend {
 public:
  Win32RegistryBackend() {
    // Keys left by a run that was broken off go first, since RegCreateKeyExA opens an existing key
    // with its old values and the contract wants one without any.
    Clean();
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kContractKey, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key_, nullptr));
  }
  ~Win32RegistryBackend() override {
    // The handle goes before the key: Windows removes a deleted key only when the last handle to
    // it is closed.
    RegCloseKey(key_);
    Clean();
  }
  void MakeKey(const std::string& subkey) override {
    toolkit::CreateKey(HKEY_CURRENT_USER, std::string(kContractKey) + "\\" + subkey);
  }
  void MakeLinkToMachine(const std::string& subkey, const std::string& target) override {
    // The target gets its value before the link to it is made. The value is the target's own path,
    // so MachineTarget can show whether the key behind the link is still there and unchanged.
    toolkit::PutString(HKEY_LOCAL_MACHINE, target, "target", target);
    toolkit::MakeRegistryLink(HKEY_CURRENT_USER, std::string(kContractKey) + "\\" + subkey,
                              toolkit::MachineKeyName(target));
  }
  std::string MachineTarget(const std::string& target) override {
    const std::optional<toolkit::RegValue> value =
        toolkit::ReadValue(HKEY_LOCAL_MACHINE, target, "target");
    // Cut at the first NUL, so a terminator stored with the REG_SZ does not count. Without a NUL,
    // find gives npos and substr keeps the whole. A missing value and an empty one both come back
    // as "".
    return value ? value->data.substr(0, value->data.find('\0')) : std::string();
  }
  Registry& api() override { return api_; }
  void Put(const std::string& name, uint32_t type, const std::string& data) override {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key_, name.c_str(), 0, type,
                                            reinterpret_cast<const BYTE*>(data.data()),
                                            static_cast<DWORD>(data.size())));
  }
  bool Raw(const std::string& name, uint32_t* type, std::string* data) override {
    // Values read back must fit these 512 bytes: for a longer one the query fails with
    // ERROR_MORE_DATA, which returns false just as for a missing value. On false, type and data
    // stay untouched.
    char buffer[512];
    DWORD size = sizeof buffer;
    DWORD got = REG_NONE;
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &got, reinterpret_cast<BYTE*>(buffer),
                         &size) != ERROR_SUCCESS)
      return false;
    *type = got;
    // Taken by size and not as a C string, so NULs count: "ab" stored with its terminator comes
    // back as three bytes.
    data->assign(buffer, size);
    return true;
  }

 private:
  // The links go as themselves, not as the keys they point at.
  static void Clean() {
    toolkit::DeleteKeyTree(HKEY_CURRENT_USER, kContractKey);
    toolkit::DeleteKeyTree(HKEY_LOCAL_MACHINE, kMachineKey);
  }

  HKEY key_ = nullptr;
  Win32Registry api_;
};

// The cases work through files_; the folder is set up and read with plain Win32 calls beside it.
// made_ and links_ record what a case planted, for Clean to take away.
class Win32FileSystemBackend : public FileSystemBackend {
 public:
  Win32FileSystemBackend() {
    char temp[MAX_PATH];
    EXPECT_NE(0u, GetTempPathA(MAX_PATH, temp));
    // GetTempPathA ends its path with a backslash, so the name follows directly: "C:\\T\\" gives
    // "C:\\T\\qvn_fs_test".
    dir_ = std::string(temp) + "qvn_fs_test";
    // made_ and links_ are still empty here, so this clears only dir_ and the files directly in
    // it. CreateDirectoryA fails if the folder is still there, which the next check reports.
    Clean();
    EXPECT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr));
  }
  ~Win32FileSystemBackend() override { Clean(); }

  FileSystem& files() override { return files_; }
  std::string dir() override { return dir_; }
  void Put(const std::string& path, const std::string& bytes) override {
    // CREATE_ALWAYS empties a file that exists, but is refused for one that is read-only or
    // hidden. The handle closes on return, so its lack of sharing does not get in the way of the
    // case.
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    DWORD written = 0;
    ASSERT_TRUE(
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  }
  void SetAttributes(const std::string& path, uint32_t attributes) override {
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes));
  }
  std::shared_ptr<void> HoldOpen(const std::string& path, Hold how) override {
    DWORD access = how == Hold::kWriteSharingAll ? GENERIC_WRITE : GENERIC_READ;
    // kReadSharingReads lets others read but not write, kWriteSharingAll lets them do both, and
    // any other Hold shuts out every further open for reading or writing. FILE_SHARE_DELETE is
    // never given, so deleting or renaming the file is refused as long as it is held.
    DWORD share = how == Hold::kReadSharingReads  ? FILE_SHARE_READ
                  : how == Hold::kWriteSharingAll ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                  : 0;
    HANDLE handle = CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, handle) << path;
    // The file is held until the last copy of the pointer goes. A failed open gives
    // INVALID_HANDLE_VALUE, which is not null, so the deleter has to test for it itself.
    return std::shared_ptr<void>(handle, [](void* h) {
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    });
  }
  void MakeHardLink(const std::string& link, const std::string& existing) override {
    ASSERT_TRUE(CreateHardLinkA(link.c_str(), existing.c_str(), nullptr)) << GetLastError();
  }
  int FilesInDir() override {
    int count = 0;
    ForEachFile(dir_, [&count](const std::string&) { ++count; });
    return count;
  }
  std::vector<std::string> FileNames() override {
    std::vector<std::string> names;
    // Drops the folder and the backslash after it: with dir_ "C:\\T\\qvn_fs_test", 16 characters,
    // "C:\\T\\qvn_fs_test\\a.txt" is cut at 17 and leaves "a.txt".
    ForEachFile(dir_,
                [&](const std::string& path) { names.push_back(path.substr(dir_.size() + 1)); });
    // FindNextFileA promises no order, so the names are sorted by bytes, capitals before small
    // letters.
    std::sort(names.begin(), names.end());
    return names;
  }
  bool DoubleByte() override { return GetACP() == 932; }
  void MakeDir(const std::string& path) override {
    // The wide call with "\\\\?\\" takes a folder path longer than the
    // ANSI one does (MAX_PATH less 12).
    ASSERT_TRUE(CreateDirectoryW(Long(path).c_str(), nullptr)) << GetLastError();
    // Reached only when the folder was made, as a failed ASSERT returns. A parent is noted before
    // its child, and Clean walks backwards, so the child is removed first.
    made_.push_back(path);
  }
  // Under Wine a link is a Unix symbolic link, which is what an unelevated
  // user's junction or symbolic link is to the tool there.
  void MakeFolderLink(const std::string& link, const std::string& target) override {
    MakeUnixLink(link, target);
  }
  void MakeFileLink(const std::string& link, const std::string& target) override {
    MakeUnixLink(link, target);
  }
  void PutSparse(const std::string& path, uint64_t size) override {
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    // Under Wine an end set past the data is a Unix ftruncate: no room.
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    // Moving the pointer writes nothing; SetEndOfFile then ends the file there. The offset has 64
    // bits, so sizes beyond 4 GB work.
    ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.get())) << GetLastError();
  }
  std::string ShortPathOf(const std::string& path) override {
    char buffer[MAX_PATH];
    // The result is the length without the NUL on success, the size needed when the buffer is too
    // small, and 0 on failure. Only the range between is a path; otherwise the case fails and gets
    // the long path back.
    const DWORD size = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    EXPECT_TRUE(size > 0 && size < MAX_PATH) << path;
    return size > 0 && size < MAX_PATH ? std::string(buffer, size) : path;
  }

 private:
  // An ASCII path in the form the wide calls take beyond MAX_PATH.
  static std::wstring Long(const std::string& path) {
    // Each byte is widened by itself, which is right for ASCII only. Windows does not tidy a path
    // with this prefix, so it must be a full one, with backslashes and no "." or ".." parts.
    return L"\\\\?\\" + std::wstring(path.begin(), path.end());
  }
  // Calls f with the full path of each file directly in dir. Subfolders are passed over, and with
  // them the "." and ".." that the search yields. A missing folder counts as an empty one, which
  // the first Clean needs.
  template <typename F>
  static void ForEachFile(const std::string& dir, F f) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) f(dir + "\\" + data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  void MakeUnixLink(const std::string& link, const std::string& target) {
    const std::string unix_link = toolkit::UnixPath(link);
    ASSERT_FALSE(unix_link.empty()) << link;
    ASSERT_EQ(0, toolkit::RunUnix("ln -s '" + toolkit::UnixPath(target) + "' '" + unix_link + "'"));
    links_.push_back(unix_link);
  }
  void Clean() {
    // A link goes first, as itself: Wine's DeleteFileA would delete the
    // file it points to.
    for (const std::string& link : links_) toolkit::RunUnix("rm -f '" + link + "'");
    links_.clear();
    made_.push_back(dir_);
    for (auto dir = made_.rbegin(); dir != made_.rend(); ++dir) {
      ForEachFile(*dir, [](const std::string& path) {
        // DeleteFileA refuses a read-only file, and cases may set that attribute through
        // SetAttributes.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      });
      RemoveDirectoryW(Long(*dir).c_str());
    }
    made_.clear();
  }

  std::string dir_;
  std::vector<std::string> made_;   // folders below dir_, in the order made
  std::vector<std::string> links_;  // Unix paths of the links planted
  Win32FileSystem files_;
};

// The system's refusal to make a restricted token, in place of
// CreateRestrictedToken.
BOOL WINAPI RefusingCreateRestrictedToken(HANDLE, DWORD, DWORD, PSID_AND_ATTRIBUTES, DWORD,
                                          PLUID_AND_ATTRIBUTES, DWORD, PSID_AND_ATTRIBUTES,
                                          PHANDLE) {
  // RightsContractTest expects this very error back from ActAsStandardUser.
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// The rights of Wine's user, an administrator: the thread's token read
// with OpenThreadToken, the profile as Wine's environment gave it at the
// start.
class Win32RightsBackend : public RightsBackend {
 public:
  Win32RightsBackend() : system_(std::make_unique<Win32System>()) {
    char profile[MAX_PATH];
    // Read before a case can change the variable. If it is unset or too long, recorded_ stays
    // empty and the profile case stops at its first ASSERT.
    const DWORD length = GetEnvironmentVariableA("USERPROFILE", profile, MAX_PATH);
    if (length > 0 && length < MAX_PATH) recorded_ = profile;
  }
  ~Win32RightsBackend() override {
    // The environment belongs to the process and outlives the backend: a USERPROFILE left at
    // "C:\\Elsewhere" would be the next backend's recorded_. A null value removes the variable, as
    // it was before.
    for (const auto& saved : saved_)
      SetEnvironmentVariableA(saved.first.c_str(), saved.second ? saved.second->c_str() : nullptr);
  }
  Rights& rights() override { return *system_; }
  bool ThreadActsAsAnother() override {
    HANDLE token = nullptr;
    // Without a token of its own the thread has nothing to open, and the call fails. TRUE has the
    // access checked against the process's token, since the token acted with may not be allowed to
    // open itself.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return false;
    CloseHandle(token);
    return true;
  }
  void RefuseTheToken() override {
    SystemCalls calls;
    calls.create_restricted_token = RefusingCreateRestrictedToken;
    // The old system is destroyed here, and references that rights() gave out before go with it.
    // That is why this call must come first.
    system_ = std::make_unique<Win32System>(calls);
  }
  std::string RecordedProfile() override { return recorded_; }
  bool WineAccessCheck() override {
    // Wine's ntdll.dll exports this function and Windows' does not.
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  }
  void SetEnvironment(const std::string& name, const std::string& value) override {
    char old[32768];
    const DWORD length = GetEnvironmentVariableA(name.c_str(), old, sizeof old);
    // Noted before the change. An empty optional stands for a variable to be removed again at the
    // end.
    saved_.emplace_back(name, length > 0 && length < sizeof old ? std::optional<std::string>(old)
                                                                : std::optional<std::string>());
    SetEnvironmentVariableA(name.c_str(), value.c_str());
  }

 private:
  std::unique_ptr<Win32System> system_;
  std::string recorded_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The plus turns the lambda into the plain function pointer that RegistryBackendFactory is. SetUp
// calls it for each case, so no case sees another's backend.
INSTANTIATE_TEST_SUITE_P(Win32Registry, RegistryContractTest,
                         ::testing::Values(+[]() -> std::unique_ptr<RegistryBackend> {
                           return std::make_unique<Win32RegistryBackend>();
                         }));
INSTANTIATE_TEST_SUITE_P(Win32FileSystem, FileSystemContractTest,
                         ::testing::Values(+[]() -> std::unique_ptr<FileSystemBackend> {
                           return std::make_unique<Win32FileSystemBackend>();
                         }));

// The same cases once more with the journal in front of the real layer; the last template argument
// is false for the real run and true for the dry one.
INSTANTIATE_TEST_SUITE_P(
    JournalOverWin32Registry, RegistryContractTest,
    ::testing::Values(JournalRegistryOver<Win32RegistryBackend, Win32Locale, false>));
INSTANTIATE_TEST_SUITE_P(
    DryRunOverWin32Registry, RegistryContractTest,
    ::testing::Values(JournalRegistryOver<Win32RegistryBackend, Win32Locale, true>));
INSTANTIATE_TEST_SUITE_P(
    JournalOverWin32FileSystem, FileSystemContractTest,
    ::testing::Values(JournalFileSystemOver<Win32FileSystemBackend, Win32Locale, false>));
INSTANTIATE_TEST_SUITE_P(
    DryRunOverWin32FileSystem, FileSystemContractTest,
    ::testing::Values(JournalFileSystemOver<Win32FileSystemBackend, Win32Locale, true>));

// The rights run over the Win32 layer alone, with no journal in front.
INSTANTIATE_TEST_SUITE_P(Win32System, RightsContractTest,
                         ::testing::Values(+[]() -> std::unique_ptr<RightsBackend> {
                           return std::make_unique<Win32RightsBackend>();
                         }));

}  // namespace
}  // namespace qvn
