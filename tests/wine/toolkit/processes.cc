#include "toolkit/processes.h"

#include <memory>

#include "toolkit/debuggee.h"
#include "toolkit/failure.h"

namespace qvn {
namespace toolkit {

ChildProcess::ChildProcess(const std::string& program, const std::string& command_line) {
  std::string line = command_line;  // CreateProcessA may write into it
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &info))
    Fail("cannot start " + program, GetLastError());
  process_ = info.hProcess;
  thread_ = info.hThread;
  id_ = info.dwProcessId;
}

ChildProcess::~ChildProcess() {
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, kRunTimeoutMs);
  }
  CloseHandle(thread_);
  CloseHandle(process_);
}

void ChildProcess::Resume() {
  if (ResumeThread(thread_) == static_cast<DWORD>(-1)) Fail("cannot resume", GetLastError());
}

bool ChildProcess::Wait(DWORD timeout_ms) {
  return WaitForSingleObject(process_, timeout_ms) == WAIT_OBJECT_0;
}

void ChildProcess::Kill(UINT exit_code) {
  TerminateProcess(process_, exit_code);  // fails only for one that has ended
  if (!Wait(kRunTimeoutMs)) Fail("cannot end the program", GetLastError());
}

DWORD ChildProcess::exit_code() const {
  DWORD code = 0;
  if (!GetExitCodeProcess(process_, &code)) Fail("no exit code", GetLastError());
  return code;
}

std::vector<ProcessRun> RunAtOnce(const std::string& program,
                                  const std::vector<std::string>& command_lines) {
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (const std::string& line : command_lines)
    children.push_back(std::make_unique<ChildProcess>(program, line));
  for (auto& child : children) child->Resume();
  std::vector<ProcessRun> runs;
  const DWORD started = GetTickCount();
  for (auto& child : children) {
    const DWORD spent = GetTickCount() - started;
    ProcessRun run;
    run.finished = child->Wait(spent < kRunTimeoutMs ? kRunTimeoutMs - spent : 0);
    if (run.finished) run.exit_code = child->exit_code();
    runs.push_back(run);
  }
  return runs;
}

std::string ToolUnderTest() {
  char path[MAX_PATH * 4];
  DWORD size = GetEnvironmentVariableA("QVN_TOOL_EXE", path, sizeof path);
  if (size != 0 && size < sizeof path) {
    const std::string shipped(path, size);
    if (GetFileAttributesA(shipped.c_str()) == INVALID_FILE_ATTRIBUTES)
      Fail("the shipped exe " + shipped + " is missing (scripts/package makes it)", GetLastError());
    return shipped;
  }
  size = GetModuleFileNameA(nullptr, path, sizeof path);
  if (size == 0 || size >= sizeof path) Fail("cannot get the test program's path", GetLastError());
  const std::string program(path, size);
  return program.substr(0, program.find_last_of('\\')) + "\\qvnSetup.exe";
}

}  // namespace toolkit
}  // namespace qvn
