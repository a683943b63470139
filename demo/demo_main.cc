// qvn_demo.exe TOOL PACKAGE: the tool's main job on a pretend Delphi 5 and
// C++Builder 5 installation. It runs the real qvnSetup.exe (TOOL) for an
// install with "Automatic" and then for the uninstall, shows every change
// for people, checks each against what the tool is meant to do, and ends
// with a verdict: exit code 0 for PASS, 1 for FAIL.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "compare.h"
#include "expected.h"
#include "fixture.h"
#include "snapshot.h"
#include "toolkit/debuggee.h"

namespace demo {
namespace {

using ToolRun = qvn::toolkit::DebuggeeRun;

bool Check(bool ok, const std::string& what) {
  std::printf("  %s  %s\n", ok ? "ok  " : "FAIL", what.c_str());
  return ok;
}

ToolRun RunAndShow(const std::string& tool, const std::string& commandLine) {
  std::printf("> %s\n", commandLine.c_str());
  ToolRun run = qvn::toolkit::RunAsDebuggee(tool, commandLine);
  if (!run.started)
    std::printf("  could not be started (error %lu)\n", run.start_error);
  else if (!run.finished)
    std::printf("  did not finish within a minute and was ended\n");
  else
    std::printf("  exit code %lu, %s\n", run.exit_code,
                run.debug_output.empty() ? "nothing in the debugger output" : "debugger output:");
  for (const std::string& text : run.debug_output)
    for (const std::string& line : SplitLines(text)) std::printf("    %s\n", line.c_str());
  return run;
}

// One check per run of the tool: it ended quietly, and the machine is
// exactly as expected.
bool CheckStep(const ToolRun& run, const Snapshot& expected, const Snapshot& actual,
               const std::vector<Group>& groups, const std::string& what) {
  const bool quiet = run.started && run.finished && run.exit_code == 0 && run.debug_output.empty();
  const std::vector<Change> wrong =
      Compare(expected, actual, groups, Labels{"expected: ", "found:    "});
  const bool ok = Check(quiet && wrong.empty(), what);
  if (!quiet) std::printf("        it did not end quietly: see its run above\n");
  if (wrong.empty()) return ok;
  std::printf(
      "        where the machine differs (+ found but not expected, - expected but "
      "missing):\n");
  PrintChanges(wrong, groups, true);
  return ok;
}

int Run(const std::string& tool, const std::string& package) {
  const std::vector<Group> groups = Groups();
  const std::string install =
      std::string("qvnSetup.exe Automatic \"") + kLibDir + "\" \"" + kHelpDir + "\"";
  const std::string uninstall = "qvnSetup.exe Automatic";

  std::printf(
      "qvnSetup demo: a pretend Delphi 5 and C++Builder 5 in a throwaway Wine prefix, and\n"
      "the product in %s (Lib\\qvn.bpl \"%s\", Source, Help).\n\n",
      kProductDir, kDescription);
  BuildFixture(package);
  const Snapshot before = Take();

  std::printf("1. Install\n");
  const ToolRun installRun = RunAndShow(tool, install);
  const Snapshot installed = Take();
  PrintChanges(Compare(before, installed, groups), groups);

  UseIdes();
  const Snapshot used = Take();
  std::printf(
      "\n2. The product in use: each IDE loads the package and adds its palette page\n"
      "   \"%s\"; Windows Help rebuilds its .gid files.\n\n",
      kPalettePage);

  std::printf("3. Uninstall\n");
  const ToolRun uninstallRun = RunAndShow(tool, uninstall);
  const Snapshot removed = Take();
  PrintChanges(Compare(used, removed, groups), groups);

  std::printf(
      "\n4. All that differs from before the install: as meant, qvn.cnt (the product's own\n"
      "   file) keeps its lines, and the .gid files are gone (Windows Help rebuilds them)\n");
  if (PrintChanges(Compare(before, removed, groups), groups, true) == 0) std::printf("  nothing\n");

  std::printf("\nChecks\n");
  const Snapshot expectedInstall = ExpectedInstall(before);
  bool pass = CheckStep(installRun, expectedInstall, installed, groups,
                        "install: exit code 0, no error message, exactly the changes under 1");
  pass = CheckStep(uninstallRun, ExpectedUninstall(before, expectedInstall), removed, groups,
                   "uninstall: exit code 0, no error message; all the install added is gone, and\n"
                   "        the IDEs' own values and lines are as before") &&
         pass;
  std::printf("\nVerdict: %s\n", pass ? "PASS" : "FAIL");
  return pass ? 0 : 1;
}

}  // namespace
}  // namespace demo

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qvn_demo.exe QVNSETUP_EXE PACKAGE_FILE\n");
    return 2;
  }
  // Plain LF line ends on the Unix terminal that Wine passes them to.
  _setmode(_fileno(stdout), _O_BINARY);
  try {
    return demo::Run(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::printf("\nThe demo's own set-up failed: %s\nVerdict: FAIL\n", e.what());
    return 1;
  }
}
