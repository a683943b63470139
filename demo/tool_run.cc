#include "tool_run.h"

#include "platform/win32_windows.h"
#include "win32_util.h"

namespace demo {

namespace {

constexpr DWORD kTimeoutMs = 60000;

void CloseIfValid(HANDLE h) {
  if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  std::string text(info.nDebugStringLength, '\0');
  SIZE_T got = 0;
  if (text.empty() ||
      !ReadProcessMemory(process, info.lpDebugStringData, &text[0], text.size(), &got))
    return std::string();
  text.resize(got);
  if (info.fUnicode) return "(UTF-16 text)";
  const size_t nul = text.find('\0');
  return nul == std::string::npos ? text : text.substr(0, nul);
}

}  // namespace

ToolRun RunTool(const std::string& exe, const std::string& commandLine) {
  ToolRun run;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  std::string line = commandLine;  // CreateProcessA may write to it
  if (!CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS,
                      nullptr, nullptr, &startup, &info)) {
    run.startError = GetLastError();
    return run;
  }
  run.started = true;
  Handle process(info.hProcess), thread(info.hThread);
  for (;;) {
    DEBUG_EVENT event = {};
    if (!WaitForDebugEvent(&event, kTimeoutMs)) {
      TerminateProcess(process.get(), 1);
      DebugActiveProcessStop(info.dwProcessId);
      WaitForSingleObject(process.get(), kTimeoutMs);
      return run;
    }
    DWORD status = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        CloseIfValid(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        CloseIfValid(event.u.LoadDll.hFile);
        break;
      case OUTPUT_DEBUG_STRING_EVENT:
        run.debugOutput.push_back(ReadDebugString(process.get(), event.u.DebugString));
        break;
      case EXCEPTION_DEBUG_EVENT:
        // The loader's breakpoint is ours to pass; anything else is the
        // program's own to handle.
        if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
          status = DBG_EXCEPTION_NOT_HANDLED;
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        run.finished = true;
        run.exitCode = event.u.ExitProcess.dwExitCode;
        break;
      default:
        break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    if (run.finished) break;
  }
  WaitForSingleObject(process.get(), kTimeoutMs);
  DWORD code = 0;
  if (GetExitCodeProcess(process.get(), &code)) run.exitCode = code;
  return run;
}

}  // namespace demo
