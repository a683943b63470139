#include "e2e_harness.h"

#include <cctype>
#include <vector>

#include "toolkit/debuggee.h"
#include "toolkit/failure.h"
#include "toolkit/processes.h"

namespace qvn {
namespace toolkit {

void PrintTo(const RegValue& value, std::ostream* os) { *os << Describe(value); }

void PrintTo(const RegistrySnapshot& snapshot, std::ostream* os) {
  for (const std::string& line : SnapshotLines("", snapshot)) *os << "\n  " << line;
}

void PrintTo(const FileEntry& entry, std::ostream* os) { *os << Describe(entry); }

}  // namespace toolkit

namespace e2e {

const char kBorlandKey[] = "Software\\Borland";
const char kWinHelpKey[] = "Software\\Microsoft\\Windows\\Help";

namespace {

// "qvn.hlp", "qvn.cnt", "qvn.toc", "delphiN.hlp" or "bcbN.hlp", in any case,
// as value names match without regard to case.
bool IsResetHelpValue(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "qvn.hlp" || name == "qvn.cnt" || name == "qvn.toc") return true;
  for (const std::string prefix : {"delphi", "bcb"}) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const size_t digits = rest.find_first_not_of("0123456789");
    return digits != 0 && digits != std::string::npos && rest.substr(digits) == ".hlp";
  }
  return false;
}

std::string ExeDir() {
  char path[MAX_PATH * 4];
  const DWORD size = GetModuleFileNameA(nullptr, path, sizeof path);
  if (size == 0 || size >= sizeof path)
    toolkit::Fail("cannot get the test program's path", GetLastError());
  std::string dir(path, size);
  return dir.substr(0, dir.find_last_of('\\'));
}

// One line per key, value and file, each with its full path, so that a line
// that differs between two snapshots says on its own where it belongs.
std::vector<std::string> SnapshotLines(const StateSnapshot& s) {
  std::vector<std::string> lines;
  for (const auto& part : {std::make_pair("HKCU\\" + std::string(kBorlandKey), &s.user_borland),
                           std::make_pair("HKLM\\" + std::string(kBorlandKey), &s.machine_borland),
                           std::make_pair("HKLM\\" + std::string(kWinHelpKey), &s.win_help)}) {
    const std::vector<std::string> more = toolkit::SnapshotLines(part.first, *part.second);
    lines.insert(lines.end(), more.begin(), more.end());
  }
  const std::vector<std::string> files = toolkit::SnapshotLines(ScratchDir(), s.scratch);
  lines.insert(lines.end(), files.begin(), files.end());
  return lines;
}

}  // namespace

// --- State reset -----------------------------------------------------------

void ResetState() {
  DeleteKeyTree(HKEY_CURRENT_USER, kBorlandKey);
  DeleteKeyTree(HKEY_LOCAL_MACHINE, kBorlandKey);
  CreateKey(HKEY_LOCAL_MACHINE, kWinHelpKey);
  for (const std::string& name : ValueNames(HKEY_LOCAL_MACHINE, kWinHelpKey)) {
    if (IsResetHelpValue(name)) DeleteValue(HKEY_LOCAL_MACHINE, kWinHelpKey, name);
  }
  DeleteTree(ScratchDir());
  MakeDirs(ScratchDir());
}

// --- Paths -----------------------------------------------------------------

std::string ScratchDir() { return "C:\\qvnTest"; }
std::string Scratch(const std::string& relative) { return ScratchDir() + "\\" + relative; }
std::string TestExeDir() { return ExeDir(); }
std::string ToolPath() { return toolkit::ToolUnderTest(); }

// --- The state the tool may touch ------------------------------------------

StateSnapshot SnapshotState() {
  StateSnapshot s;
  s.user_borland = SnapshotKey(HKEY_CURRENT_USER, kBorlandKey);
  s.machine_borland = SnapshotKey(HKEY_LOCAL_MACHINE, kBorlandKey);
  s.win_help = SnapshotKey(HKEY_LOCAL_MACHINE, kWinHelpKey);
  s.scratch = SnapshotFiles(ScratchDir());
  return s;
}

void PrintTo(const StateSnapshot& s, std::ostream* os) {
  for (const std::string& line : SnapshotLines(s)) *os << "\n  " << line;
}

::testing::AssertionResult SameState(const StateSnapshot& before, const StateSnapshot& after) {
  if (before == after) return ::testing::AssertionSuccess();
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  result << "the state changed (- before, + after):";
  for (const std::string& line : toolkit::LineChanges(SnapshotLines(before), SnapshotLines(after)))
    result << "\n" << line;
  return result;
}

// --- Running the tool ------------------------------------------------------

ToolRun RunTool(const std::string& raw_arguments) {
  return RunToolRaw("\"" + ToolPath() + "\" " + raw_arguments);
}

ToolRun RunToolRaw(const std::string& command_line) { return RunProgram(ToolPath(), command_line); }

// The program runs as this process's debuggee, so that its OutputDebugStringA
// texts arrive here as debug events.
ToolRun RunProgram(const std::string& program, const std::string& command_line) {
  const toolkit::DebuggeeRun run = toolkit::RunAsDebuggee(program, command_line);
  if (!run.started) toolkit::Fail("cannot start " + program, run.start_error);
  if (!run.finished) toolkit::Fail("the program hung: " + command_line, WAIT_TIMEOUT);
  ToolRun result;
  result.exit_code = run.exit_code;
  for (const std::string& text : run.debug_output) result.debug_output += text;
  result.opened_window = run.opened_window;
  return result;
}

std::string Cause(DWORD error) {
  char text[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text, nullptr);
  while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= ' ') --length;
  return "\r\n" + std::string(text, length);
}

}  // namespace e2e
}  // namespace qvn
