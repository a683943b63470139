// qvn_demo.exe TOOL PACKAGE: the tool's main job on a pretend Delphi 5 and
// C++Builder 5 installation. It runs the real qvnSetup.exe (TOOL) for an
// install with "Automatic" and then for the uninstall, each first as a dry
// run (QVNSETUP_DRY_RUN) that writes its change log (QVNSETUP_LOG), shows
// every change for people, checks each against what the tool is meant to
// do and the dry run's log against what the real run then did, and ends
// with a verdict: exit code 0 for PASS, 1 for FAIL.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "compare.h"
#include "expected.h"
#include "fixture.h"
#include "snapshot.h"
#include "toolkit/change_log.h"
#include "toolkit/debuggee.h"
#include "toolkit/environment.h"
#include "toolkit/files.h"

namespace demo {
namespace {

using ToolRun = qvn::toolkit::DebuggeeRun;
using qvn::toolkit::LoggedChange;

// Where the dry runs write their log: outside everything the demo compares.
const char kLogFile[] = "C:\\qvnSetup-dry-run.log";

bool Check(bool ok, const std::string& what) {
  std::printf("  %s  %s\n", ok ? "ok  " : "FAIL", what.c_str());
  return ok;
}

ToolRun RunAndShow(const std::string& tool, const std::string& command_line,
                   const std::string& environment = "") {
  std::printf("> %s%s\n", environment.c_str(), command_line.c_str());
  ToolRun run = qvn::toolkit::RunAsDebuggee(tool, command_line);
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

// The dry run: the command with QVNSETUP_DRY_RUN=1 and QVNSETUP_LOG set, as
// support staff would run it on a customer's machine. Returns the changes
// its log lists, and prints the log.
std::vector<LoggedChange> DryRun(const std::string& tool, const std::string& command_line,
                                 ToolRun* run) {
  qvn::toolkit::DeleteFile(kLogFile);
  {
    qvn::toolkit::ScopedEnvironment dry_run("QVNSETUP_DRY_RUN", std::string("1"));
    qvn::toolkit::ScopedEnvironment log("QVNSETUP_LOG", std::string(kLogFile));
    *run = RunAndShow(tool, command_line,
                      std::string("QVNSETUP_DRY_RUN=1 QVNSETUP_LOG=") + kLogFile + " ");
  }
  if (!qvn::toolkit::FileExists(kLogFile)) {
    std::printf("  it wrote no log\n");
    return {};
  }
  const std::string bytes = qvn::toolkit::ReadFile(kLogFile);
  std::printf("  its log, %s (UTF-8):\n", kLogFile);
  for (const std::string& line : SplitLines(bytes))
    std::printf("    %s\n", qvn::toolkit::Utf8ToAnsi(line).c_str());
  const std::vector<qvn::toolkit::LogBlock> blocks = qvn::toolkit::ParseLog(bytes);
  return blocks.size() == 1 ? blocks.front().changes : std::vector<LoggedChange>();
}

// The machine as the dry run's log says the real run will leave it: its
// changes played, one after the other, onto the machine before it.
Snapshot Play(const Snapshot& before, const std::vector<LoggedChange>& changes) {
  Snapshot s = before;
  for (const LoggedChange& change : changes) {
    switch (change.kind) {
      case LoggedChange::Kind::kValue:
        if (!change.after) {
          RemoveValue(s, change.where, change.name);
        } else {
          RegKey& key = s.keys[Fold(change.where)];
          if (key.path.empty()) key.path = change.where;
          key.values[Fold(change.name)] =
              RegValue{change.name, change.after->type, change.after->data};
        }
        break;
      case LoggedChange::Kind::kLineAdded:
      case LoggedChange::Kind::kLineRemoved: {
        const FileEntry* file = FindFile(s, change.where);
        std::vector<std::string> lines = SplitLines(file ? file->bytes : "");
        const size_t at = std::min(change.line - 1, lines.size());
        if (change.kind == LoggedChange::Kind::kLineAdded)
          lines.insert(lines.begin() + at, change.text);
        else if (at < lines.size())
          lines.erase(lines.begin() + at);
        SetFile(s, change.where, JoinLines(lines));
        break;
      }
      case LoggedChange::Kind::kFileCreated:
        SetFile(s, change.where, "");
        break;
      case LoggedChange::Kind::kFileDeleted:
        RemoveFile(s, change.where);
        break;
      case LoggedChange::Kind::kFileRewritten:
        if (const FileEntry* file = FindFile(s, change.where))
          SetFile(s, change.where, JoinLines(SplitLines(file->bytes)));
        break;
    }
  }
  return s;
}

// The dry run changed nothing, and its log lists exactly what the real run
// then changed.
bool CheckDryRun(const ToolRun& run, const std::vector<LoggedChange>& changes,
                 const Snapshot& before, const Snapshot& after_dry_run, const Snapshot& after_real,
                 const std::vector<Group>& groups, const std::string& what) {
  const bool quiet = run.started && run.finished && run.exit_code == 0 && run.debug_output.empty();
  const std::vector<Change> touched = Compare(before, after_dry_run, groups);
  const std::vector<Change> unlisted =
      Compare(Play(before, changes), after_real, groups, Labels{"logged:   ", "found:    "});
  const bool ok = Check(quiet && !changes.empty() && touched.empty() && unlisted.empty(), what);
  if (!quiet) std::printf("        it did not end quietly: see its run above\n");
  if (changes.empty()) std::printf("        its log lists no change\n");
  if (!touched.empty()) {
    std::printf("        yet it changed the machine:\n");
    PrintChanges(touched, groups, true);
  }
  if (!unlisted.empty()) {
    std::printf("        where the real run differs from its log:\n");
    PrintChanges(unlisted, groups, true);
  }
  return ok;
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

  std::printf(
      "0. What the install would change, seen first in a dry run (nothing is changed, not\n"
      "   even a temporary file; its log lists every change the real run would make)\n");
  ToolRun dry_install_run;
  const std::vector<LoggedChange> install_log = DryRun(tool, install, &dry_install_run);
  const Snapshot after_dry_install = Take();

  std::printf("\n1. Install\n");
  const ToolRun install_run = RunAndShow(tool, install);
  const Snapshot installed = Take();
  PrintChanges(Compare(before, installed, groups), groups);

  UseIdes();
  const Snapshot used = Take();
  std::printf(
      "\n2. The product in use: each IDE loads the package and adds its palette page\n"
      "   \"%s\"; Windows Help rebuilds its .gid files.\n\n",
      kPalettePage);

  std::printf("3. What the uninstall would change, in a dry run\n");
  ToolRun dry_uninstall_run;
  const std::vector<LoggedChange> uninstall_log = DryRun(tool, uninstall, &dry_uninstall_run);
  const Snapshot after_dry_uninstall = Take();

  std::printf("\n4. Uninstall\n");
  const ToolRun uninstall_run = RunAndShow(tool, uninstall);
  const Snapshot removed = Take();
  PrintChanges(Compare(used, removed, groups), groups);

  std::printf(
      "\n5. All that differs from before the install: as meant, qvn.cnt (the product's own\n"
      "   file) keeps its lines, and the .gid files are gone (Windows Help rebuilds them)\n");
  if (PrintChanges(Compare(before, removed, groups), groups, true) == 0) std::printf("  nothing\n");

  std::printf("\nChecks\n");
  bool pass =
      CheckDryRun(dry_install_run, install_log, before, after_dry_install, installed, groups,
                  "dry run of the install: exit code 0, no error message, nothing changed,\n"
                  "        and its log lists exactly the changes under 1");
  pass = CheckDryRun(dry_uninstall_run, uninstall_log, used, after_dry_uninstall, removed, groups,
                     "dry run of the uninstall: the same, for the changes under 4") &&
         pass;
  const Snapshot expected_install = ExpectedInstall(before);
  pass = CheckStep(install_run, expected_install, installed, groups,
                   "install: exit code 0, no error message, exactly the changes under 1") &&
         pass;
  pass = CheckStep(uninstall_run, ExpectedUninstall(before, expected_install), removed, groups,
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
