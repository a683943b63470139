// qvn_installer_check.exe: the Windows side of the installer checks
// (examples/test-installer.sh), which run a real installer built from
// examples/ against the demo's pretend Delphi 5 and C++Builder 5. The
// installers run on their own (their uninstallers return before they are
// done), so each step is a run of its own and the state before the install
// is kept in a file. The product is the demo's Quorvane unless the command
// starts with --product DIR LIB HELP: its folder, its package folder below
// it and its help folder below it, or "-" for none. The steps:
//   payload DIR PACKAGE    the product's files, as an installer ships them
//   ides STATE             the pretend IDEs; their state saved to STATE
//   use                    the IDEs in use: palette page, rebuilt .gid files
//   check installed|removed|unchanged STATE PAYLOAD
//                          compares the machine with what the README's table
//                          promises after an install (the product's files
//                          from PAYLOAD in place) or after the uninstall, or
//                          with STATE itself (a run that was stopped, an
//                          install that did nothing)
//   active-setup installed|removed GUID INSTALL_LINE UNINSTALL_LINE
//                          the Active Setup entries of the product
//   no-active-setup        no Active Setup entry (nor stub) runs qvnSetup.exe
//   run-stub GUID          runs the StubPath line of that entry, as Windows
//                          does at a user's logon, and waits for its end
//   run-tool PROGRAM [ARG...]
//                          runs the tool with that command line, as an
//                          installer does, and waits for its end: it must
//                          end with exit code 0 and no debugger output
//   reached-user           the IDE settings of a user whom the install
//                          reached at an earlier logon: the package
//                          registered, its folders in the paths, its palette
//   ide-window FLAG        an IDE that runs: a window of the IDEs' main
//                          window class until the file FLAG goes; FLAG is
//                          made once the window stands
//   with-ide PROGRAM [ARG...]
//                          runs PROGRAM while an IDE of the family seems to
//                          run (a main window of the class TAppBuilder, as
//                          every one of them has) and waits for it and for
//                          every program it starts; exits with its exit code
// Exit code 0 when the check holds, 1 when not, 2 on wrong use.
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
#include "platform/win32/windows.h"
#include "snapshot.h"
#include "toolkit/debuggee.h"
#include "toolkit/files.h"
#include "toolkit/registry.h"

namespace demo {
namespace {

using qvn::toolkit::PutString;

const char kActiveSetupKey[] = "HKLM\\Software\\Microsoft\\Active Setup\\Installed Components";

// The payload's files as they lie once installed in the product folder.
Snapshot Installed(const Snapshot& before, const std::string& payload, const Product& product) {
  Snapshot s = before;
  const Snapshot shipped = TakeSnapshot({}, {payload});
  for (const auto& [folded, file] : shipped.files)
    SetFile(s, product.dir + file.path.substr(payload.size()), file.bytes);
  return s;
}

// The product's own folders: the installer's files beside them (the tool,
// the uninstaller) are not the tool's business.
int Check(const Snapshot& expected, const Product& product, const std::string& what) {
  const std::vector<Group> groups = Groups({}, product.dir);
  const Snapshot actual = Take({}, product.Dirs());
  const std::vector<Change> wrong =
      Compare(expected, actual, groups, Labels{"expected: ", "found:    "});
  std::printf("  %s  %s\n", wrong.empty() ? "ok  " : "FAIL", what.c_str());
  if (wrong.empty()) return 0;
  std::printf(
      "        where the machine differs (+ found but not expected, - expected but missing):\n");
  PrintChanges(wrong, groups, true);
  return 1;
}

int CheckState(const std::string& stage, const std::string& state, const std::string& payload,
               const Product& product) {
  const Snapshot before = LoadSnapshot(state);
  if (stage == "unchanged")
    return Check(before, product, "unchanged: the IDEs as they were, no product");
  if (stage == "installed")
    return Check(ExpectedInstall(Installed(before, payload, product), product), product,
                 "installed: the product's files, and exactly the changes the tool makes");
  // The product's files are gone with it; Windows Help rebuilds the .gid
  // files that the install deleted and the IDEs' use made again. Without
  // help the install leaves them alone, and the uninstall too.
  Snapshot expected = before;
  if (product.HasHelp())
    for (const Ide& ide : InstalledIdes()) RemoveFile(expected, ide.HelpFile(".gid"));
  return Check(expected, product, "removed: the IDEs as they were before the install");
}

std::string StubKey(const std::string& guid) { return std::string(kActiveSetupKey) + "\\" + guid; }

int CheckActiveSetup(const std::string& stage, const std::string& guid, const std::string& install,
                     const std::string& uninstall) {
  const std::string key = StubKey(guid), removal = StubKey(guid + ".Uninstall");
  const Snapshot s = TakeSnapshot({kActiveSetupKey}, {});
  int faults = 0;
  const auto expect = [&](const std::string& k, const std::string& name, const std::string* text) {
    const RegValue* v = FindValue(s, k, name);
    const bool ok = text ? v && v->type == REG_SZ && v->Text() == *text : !v;
    std::printf("  %s  %s \"%s\" %s%s\n", ok ? "ok  " : "FAIL", k.c_str(), name.c_str(),
                text ? "= " : "absent", text ? text->c_str() : "");
    if (!ok && v) std::printf("        found: %s\n", v->Text().c_str());
    faults += ok ? 0 : 1;
  };
  const std::string on = stage == "installed" ? install : uninstall;
  expect(stage == "installed" ? key : removal, "StubPath", &on);
  expect(stage == "installed" ? removal : key, "StubPath", nullptr);
  const RegValue* version = FindValue(s, stage == "installed" ? key : removal, "Version");
  const bool versioned = version && !version->Text().empty();
  std::printf("  %s  a Version\n", versioned ? "ok  " : "FAIL");
  return faults == 0 && versioned ? 0 : 1;
}

// No entry under Active Setup, nor a stub, that names the tool.
int CheckNoActiveSetup() {
  const Snapshot s = TakeSnapshot({kActiveSetupKey}, {});
  int found = 0;
  for (const auto& [folded_key, key] : s.keys) {
    const auto stub = key.values.find(Fold("StubPath"));
    if (stub != key.values.end() &&
        Fold(stub->second.Text()).find(Fold("qvnSetup.exe")) != std::string::npos) {
      std::printf("  FAIL  %s \"StubPath\" = %s\n", key.path.c_str(), stub->second.Text().c_str());
      ++found;
    }
  }
  if (found == 0) std::printf("  ok    no Active Setup entry runs qvnSetup.exe\n");
  return found == 0 ? 0 : 1;
}

// Runs a command line as Active Setup or an installer does: the program is
// its first token, quoted when it holds a blank.
int RunLine(const std::string& line, const std::string& what) {
  std::string program;
  if (!line.empty() && line[0] == '"')
    program = line.substr(1, line.find('"', 1) - 1);
  else
    program = line.substr(0, line.find(' '));
  std::printf("> %s\n", line.c_str());
  const qvn::toolkit::DebuggeeRun run = qvn::toolkit::RunAsDebuggee(program, line);
  const bool quiet = run.started && run.finished && run.exit_code == 0 && run.debug_output.empty();
  for (const std::string& text : run.debug_output) std::printf("    %s\n", text.c_str());
  std::printf("  %s  %s ran and ended quietly\n", quiet ? "ok  " : "FAIL", what.c_str());
  return quiet ? 0 : 1;
}

int RunStub(const std::string& guid) {
  const Snapshot s = TakeSnapshot({kActiveSetupKey}, {});
  const RegValue* v = FindValue(s, StubKey(guid), "StubPath");
  if (!v) {
    std::printf("  FAIL  no StubPath in %s\n", StubKey(guid).c_str());
    return 1;
  }
  return RunLine(v->Text(), "the StubPath line");
}

// Quoted as an installer quotes its folders.
std::string CommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args)
    line +=
        (line.empty() ? "" : " ") + (arg.find(' ') == std::string::npos ? arg : "\"" + arg + "\"");
  return line;
}

void WriteReachedUser(const Product& product) {
  const Snapshot s = Take();
  const auto append = [&](const std::string& key, const std::string& name, const std::string& dir) {
    const RegValue* v = FindValue(s, key, name);
    PutString(key, name, (v ? v->Text() : std::string()) + ";" + dir);
  };
  for (const Ide& ide : InstalledIdes()) {
    PutString(ide.UserKey() + "\\Known Packages", product.LibDir() + "\\qvn.bpl", kDescription);
    append(ide.UserKey() + "\\Library", "Search Path", product.LibDir());
    append(ide.UserKey() + "\\Library", "Browsing Path", product.SourceDir());
    PutString(ide.UserKey() + "\\Palette", kPalettePage, "TQvnGrid;TQvnChart;TQvnQuery");
  }
}

// Delphi 4 to 6 and C++Builder 4 and 5 name their main window's class so.
int IdeWindow(const std::string& flag) {
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "TAppBuilder";
  HWND window = nullptr;
  if (RegisterClassA(&window_class))
    window = CreateWindowExA(0, "TAppBuilder", "Delphi 5", WS_OVERLAPPEDWINDOW, 0, 0, 400, 100,
                             nullptr, nullptr, window_class.hInstance, nullptr);
  if (!window) {
    std::printf("  FAIL  no window of the class TAppBuilder: error %lu\n", GetLastError());
    return 1;
  }
  qvn::toolkit::WriteFile(flag, "");
  // A stray run ends on its own.
  for (int i = 0; i < 1200 && GetFileAttributesA(flag.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(100);
  }
  DestroyWindow(window);
  return 0;
}

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcA(window, message, w, l);
}

// Waits up to timeout_ms for the handle, answering the stand-in window's
// messages meanwhile: a program that sends one to every window must not
// hang on it.
bool WaitPumping(HANDLE handle, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD spent = GetTickCount() - start;
    if (spent >= timeout_ms) return false;
    const DWORD woke = MsgWaitForMultipleObjects(
        handle ? 1 : 0, &handle, FALSE, std::min<DWORD>(timeout_ms - spent, 50), QS_ALLINPUT);
    if (handle && woke == WAIT_OBJECT_0) return true;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    if (!handle && woke == WAIT_TIMEOUT) return true;
  }
}

int WithIde(const std::vector<std::string>& command) {
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = StandInProc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "TAppBuilder";
  HWND window = RegisterClassA(&window_class)
                    ? CreateWindowExA(0, "TAppBuilder", "Delphi", WS_OVERLAPPED, 0, 0, 100, 100,
                                      nullptr, nullptr, window_class.hInstance, nullptr)
                    : nullptr;
  if (!window) {
    std::printf("  FAIL  no stand-in IDE window\n");
    return 1;
  }
  std::string line = CommandLine(command);
  // An uninstaller starts a copy of itself and returns: the job holds every
  // program that the one started here starts in turn.
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!job || !CreateProcessA(command[0].c_str(), &line[0], nullptr, nullptr, FALSE,
                              CREATE_SUSPENDED, nullptr, nullptr, &startup, &info)) {
    std::printf("  FAIL  cannot start %s\n", command[0].c_str());
    return 1;
  }
  AssignProcessToJobObject(job, info.hProcess);
  ResumeThread(info.hThread);
  DWORD code = 1;
  if (WaitPumping(info.hProcess, 120000)) GetExitCodeProcess(info.hProcess, &code);
  for (int i = 0; i < 2400; ++i) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                   sizeof accounting, nullptr) ||
        accounting.ActiveProcesses == 0)
      break;
    WaitPumping(nullptr, 50);
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  CloseHandle(job);
  DestroyWindow(window);
  return static_cast<int>(code);
}

int Main(std::vector<std::string> args) {
  Product product = Quorvane();
  if (args.size() >= 4 && args[0] == "--product") {
    product = {args[1], args[2], args[3] == "-" ? std::string() : args[3]};
    args.erase(args.begin(), args.begin() + 4);
  }
  const size_t n = args.size();
  const std::string mode = n > 0 ? args[0] : "";
  if (mode == "payload" && n == 3) {
    WriteProduct(args[1], args[2], product);
    return 0;
  }
  if (mode == "ides" && n == 2) {
    BuildIdes();
    SaveSnapshot(Take({}, product.Dirs()), args[1]);
    return 0;
  }
  if (mode == "use" && n == 1) {
    UseIdes();
    return 0;
  }
  if (mode == "check" && n == 4 &&
      (args[1] == "installed" || args[1] == "removed" || args[1] == "unchanged"))
    return CheckState(args[1], args[2], args[3], product);
  if (mode == "active-setup" && n == 5 && (args[1] == "installed" || args[1] == "removed"))
    return CheckActiveSetup(args[1], args[2], args[3], args[4]);
  if (mode == "no-active-setup" && n == 1) return CheckNoActiveSetup();
  if (mode == "run-stub" && n == 2) return RunStub(args[1]);
  if (mode == "run-tool" && n >= 2)
    return RunLine(CommandLine(std::vector<std::string>(args.begin() + 1, args.end())), "the tool");
  if (mode == "with-ide" && n >= 2)
    return WithIde(std::vector<std::string>(args.begin() + 1, args.end()));
  if (mode == "reached-user" && n == 1) {
    WriteReachedUser(product);
    return 0;
  }
  if (mode == "ide-window" && n == 2) return IdeWindow(args[1]);
  std::fprintf(stderr, "usage: see the head of demo/installer_check.cc\n");
  return 2;
}

}  // namespace
}  // namespace demo

int main(int argc, char** argv) {
  // Plain LF line ends on the Unix terminal that Wine passes them to.
  _setmode(_fileno(stdout), _O_BINARY);
  try {
    return demo::Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::printf("  FAIL  the check itself failed: %s\n", e.what());
    return 1;
  }
}
