// End-to-end harness: runs the real qvnSetup.exe under Wine with an exact raw
// command line and looks at the registry and the files it leaves behind.
// The tool is a black box here: nothing of its own code is linked in, so the
// keys, value names and texts in these tests are spelled out as the IDEs and
// Windows Help store them. The Win32 work is the toolkit's (toolkit/); this
// adds the GoogleTest side: the fixture, the printers and SameState. Failures
// of the harness itself throw std::runtime_error, which GoogleTest reports as
// a failure of the test.
#ifndef QVN_TESTS_WINE_E2E_HARNESS_H_
#define QVN_TESTS_WINE_E2E_HARNESS_H_

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/win32/windows.h"
#include "toolkit/files.h"
#include "toolkit/registry.h"
#include "toolkit/snapshot.h"
#include "toolkit/unix_side.h"

namespace qvn {
namespace toolkit {

// GoogleTest finds a printer beside the type it prints.
void PrintTo(const RegValue& value, std::ostream* os);
void PrintTo(const RegistrySnapshot& snapshot, std::ostream* os);
void PrintTo(const FileEntry& entry, std::ostream* os);

}  // namespace toolkit

namespace e2e {

// The toolkit, as the tests name it.
using toolkit::CreateKey;
using toolkit::DeleteFile;
using toolkit::DeleteKeyTree;
using toolkit::DeleteTree;
using toolkit::DeleteValue;
using toolkit::DirectoryExists;
using toolkit::FileEntry;
using toolkit::FileExists;
using toolkit::FileSnapshot;
using toolkit::KeyExists;
using toolkit::LastWriteTime;
using toolkit::MakeDirs;
using toolkit::PutString;
using toolkit::PutValue;
using toolkit::ReadFile;
using toolkit::ReadValue;
using toolkit::RegistrySnapshot;
using toolkit::RegValue;
using toolkit::RunUnix;
using toolkit::SetLastWriteTime;
using toolkit::SnapshotFiles;
using toolkit::SnapshotKey;
using toolkit::Sz;
using toolkit::UnixPath;
using toolkit::ValueNames;
using toolkit::Values;
using toolkit::WriteFile;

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
// The exe under test: the release where CTest names it (QVN_TOOL_EXE), else
// TestExeDir() + "\qvnSetup.exe".
std::string ToolPath();

// --- The state the tool may touch ------------------------------------------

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
// Runs exactly this command line with this program (harness self-tests). A
// program that cannot be started or hangs fails the test.
ToolRun RunProgram(const std::string& program, const std::string& command_line);

// How the tool's message for a failed Win32 call ends: CR LF and the
// system's text for the code, as Wine words it.
std::string Cause(DWORD error);

}  // namespace e2e
}  // namespace qvn

#endif  // QVN_TESTS_WINE_E2E_HARNESS_H_
