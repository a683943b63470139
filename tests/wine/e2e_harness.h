// End-to-end harness: runs the real qvnSetup.exe under Wine with an exact raw
// command line and looks at the registry and the files it leaves behind.
// The tool is a black box here: nothing of its own code is linked in, so the
// keys, value names and texts in these tests are spelled out as the IDEs and
// Windows Help store them. Failures of the harness itself throw
// std::runtime_error, which GoogleTest reports as a failure of the test.
#ifndef QVN_TESTS_WINE_E2E_HARNESS_H_
#define QVN_TESTS_WINE_E2E_HARNESS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32_windows.h"

namespace qvn {
namespace e2e {

// Keys the tool may touch, below their roots.
extern const char kBorlandKey[];  // "Software\Borland", under HKCU and HKLM
extern const char kWinHelpKey[];  // "Software\Microsoft\Windows\Help", under HKLM

// --- State reset -----------------------------------------------------------

// Deletes HKCU and HKLM "Software\Borland" with everything below, the values
// "qvn.hlp", "qvn.cnt", "qvn.toc" and every "delphiN.hlp" / "bcbN.hlp" of the
// Windows Help key (which it creates when missing), and wipes the scratch
// folder (recursive delete, then created empty).
void ResetState();

// Base fixture of the end-to-end tests: every test starts from ResetState().
class E2ETest : public ::testing::Test {
 protected:
  void SetUp() override { ResetState(); }
};

// --- Paths -----------------------------------------------------------------

std::string ScratchDir();                          // "C:\qvnTest", no trailing backslash
std::string Scratch(const std::string& relative);  // ScratchDir() + "\" + relative
std::string TestExeDir();  // folder of this test program, no trailing backslash
std::string ToolPath();    // TestExeDir() + "\qvnSetup.exe"

// --- Registry --------------------------------------------------------------

struct RegValue {
  DWORD type = REG_NONE;
  std::string data;  // raw bytes, exactly as stored
  bool operator==(const RegValue& o) const { return type == o.type && data == o.data; }
  bool operator!=(const RegValue& o) const { return !(*this == o); }
};
// REG_SZ holding text and its terminating NUL, as the tool writes strings.
RegValue Sz(const std::string& text);
void PrintTo(const RegValue& value, std::ostream* os);

void CreateKey(HKEY root, const std::string& key);  // with any missing parents
bool KeyExists(HKEY root, const std::string& key);
void DeleteKeyTree(HKEY root, const std::string& key);  // missing is fine
// Creates the key when missing, then sets the value with exactly these bytes.
void PutValue(HKEY root, const std::string& key, const std::string& name, DWORD type,
              const std::string& bytes);
void PutString(HKEY root, const std::string& key, const std::string& name,
               const std::string& text);  // REG_SZ, NUL included
void DeleteValue(HKEY root, const std::string& key, const std::string& name);  // missing is fine
// Type and bytes of one value; nullopt when the key or the value is missing.
std::optional<RegValue> ReadValue(HKEY root, const std::string& key, const std::string& name);
// The key's value names in the registry's enumeration order (empty if missing).
std::vector<std::string> ValueNames(HKEY root, const std::string& key);
// Name, type and bytes of every value, in enumeration order.
std::vector<std::pair<std::string, RegValue>> Values(HKEY root, const std::string& key);

// A whole key tree: every key path (relative to the snapshot's key, "" for
// itself) with its values in enumeration order. A missing key is its own state.
struct RegistrySnapshot {
  bool exists = false;
  std::map<std::string, std::vector<std::pair<std::string, RegValue>>> keys;
  bool operator==(const RegistrySnapshot& o) const { return exists == o.exists && keys == o.keys; }
  bool operator!=(const RegistrySnapshot& o) const { return !(*this == o); }
};
RegistrySnapshot SnapshotKey(HKEY root, const std::string& key);
void PrintTo(const RegistrySnapshot& snapshot, std::ostream* os);

// --- Files -----------------------------------------------------------------

void WriteFile(const std::string& path, const std::string& bytes);  // creates parent folders
std::string ReadFile(const std::string& path);                      // throws when unreadable
bool FileExists(const std::string& path);                           // a file, not a folder
bool DirectoryExists(const std::string& path);
void MakeDirs(const std::string& path);    // with every missing parent
void DeleteFile(const std::string& path);  // a file; missing is fine
void DeleteTree(const std::string& path);  // a folder and all in it; missing is fine
// Last-write time in 100 ns units (FILETIME). Setting an old time first lets a
// test see a rewrite of a file even when its content comes out the same.
uint64_t LastWriteTime(const std::string& path);
void SetLastWriteTime(const std::string& path, uint64_t time);

// Every file and folder below a folder, by relative path: content, attributes
// and last-write time (folders: attributes only).
struct FileEntry {
  bool directory = false;
  DWORD attributes = 0;
  uint64_t last_write = 0;
  std::string bytes;
  bool operator==(const FileEntry& o) const {
    return directory == o.directory && attributes == o.attributes && last_write == o.last_write &&
           bytes == o.bytes;
  }
};
using FileSnapshot = std::map<std::string, FileEntry>;
FileSnapshot SnapshotFiles(const std::string& folder);
void PrintTo(const FileEntry& entry, std::ostream* os);

// Everything the tool may touch: both Borland trees, the Windows Help key and
// the scratch folder. Equal before and after a run means the run touched nothing.
struct StateSnapshot {
  RegistrySnapshot user_borland, machine_borland, win_help;
  FileSnapshot scratch;
  bool operator==(const StateSnapshot& o) const {
    return user_borland == o.user_borland && machine_borland == o.machine_borland &&
           win_help == o.win_help && scratch == o.scratch;
  }
  bool operator!=(const StateSnapshot& o) const { return !(*this == o); }
};
StateSnapshot SnapshotState();
void PrintTo(const StateSnapshot& snapshot, std::ostream* os);
// EXPECT_TRUE(SameState(before, SnapshotState())) reports only what changed.
::testing::AssertionResult SameState(const StateSnapshot& before, const StateSnapshot& after);

// --- Running the tool ------------------------------------------------------

struct ToolRun {
  DWORD exit_code = 0;
  std::string debug_output;    // all OutputDebugStringA texts of the run, joined
  bool opened_window = false;  // a top-level window of the process was seen
};
// Runs "<ToolPath()>" + " " + raw_arguments, the program name in double quotes.
ToolRun RunTool(const std::string& raw_arguments);
// Runs exactly this command line; the program is always ToolPath().
ToolRun RunToolRaw(const std::string& command_line);
// Runs exactly this command line with this program (harness self-tests).
ToolRun RunProgram(const std::string& program, const std::string& command_line);

// --- The Unix side ---------------------------------------------------------

// The Unix path of a Windows path, through Wine ("" when not under Wine).
std::string UnixPath(const std::string& path);
// Runs a /bin/sh command on the Unix side and waits until it has finished;
// returns its exit status. (Wine starts a Unix program from CreateProcessA
// but hands back no handle to wait on, so the end is signalled by a file.)
int RunUnix(const std::string& shell_command);

}  // namespace e2e
}  // namespace qvn

#endif  // QVN_TESTS_WINE_E2E_HARNESS_H_
