// The real qvnSetup.exe under Wine turns off the boxes of Windows' own (a
// drive without a medium, a file that cannot be opened) before it touches
// anything: such a box would hold the installer that runs it. Wine shows
// none of them, so the test reads the tool's error mode itself, at the
// message of a run that fails, and starts the tool with the default error
// mode rather than this program's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_harness.h"
#include "toolkit/debuggee.h"

namespace qvn {
namespace e2e {
namespace {

class ErrorModeE2ETest : public E2ETest {};

TEST_F(ErrorModeE2ETest, TheRunTurnsOffWindowsOwnErrorBoxes) {
  // Delphi 5 is there, the package is not: the run ends with a message.
  PutString(HKEY_CURRENT_USER, "Software\\Borland\\Delphi\\5.0\\Known Packages",
            "$(DELPHI)\\Bin\\dclstd50.bpl", "Borland Standard");
  const std::string missing = Scratch("nowhere");
  const toolkit::DebuggeeRun run =
      toolkit::RunAsDebuggee(ToolPath(), "\"" + ToolPath() + "\" D5 " + missing, true);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(0u, run.exit_code);
  ASSERT_EQ(1u, run.debug_output.size());
  EXPECT_EQ(0u, run.debug_output[0].find("qvnSetup: Can't load package " + missing + "\\qvn.bpl."))
      << run.debug_output[0];
  EXPECT_EQ(std::vector<DWORD>({SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX}), run.error_modes);
}

}  // namespace
}  // namespace e2e
}  // namespace qvn
