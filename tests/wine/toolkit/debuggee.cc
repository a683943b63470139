#include "toolkit/debuggee.h"

#include <memory>

#include "platform/win32/handle.h"

namespace qvn {
namespace toolkit {

namespace {

struct WindowSearch {
  DWORD process_id;
  bool found;
};

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->process_id) {
    search->found = true;
    return FALSE;
  }
  return TRUE;
}

bool HasWindow(DWORD process_id) {
  WindowSearch search{process_id, false};
  EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  // nDebugStringLength counts characters, the terminating NUL included.
  const size_t unit = info.fUnicode ? 2 : 1;
  std::string raw(info.nDebugStringLength * unit, '\0');
  SIZE_T read = 0;
  if (raw.empty() ||
      !ReadProcessMemory(process, info.lpDebugStringData, &raw[0], raw.size(), &read))
    return std::string();
  raw.resize(read);
  if (!info.fUnicode) return raw.substr(0, raw.find('\0'));
  std::string text;  // the tool writes ANSI; keep a wide text readable anyway
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    const unsigned code =
        static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8);
    if (code == 0) break;
    text += code < 128 ? static_cast<char>(code) : '?';
  }
  return text;
}

}  // namespace

DebuggeeRun RunAsDebuggee(const std::string& program, const std::string& command_line,
                          bool probe_error_mode) {
  DebuggeeRun run;
  std::string line = command_line;  // CreateProcessA may write into it
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  const DWORD flags = DEBUG_ONLY_THIS_PROCESS | (probe_error_mode ? CREATE_DEFAULT_ERROR_MODE : 0);
  if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                      &startup, &info)) {
    run.start_error = GetLastError();
    return run;
  }
  run.started = true;
  ScopedHandle process(info.hProcess), thread(info.hThread);

  // kernel32 lies at the same address in every process, so the program can
  // run GetErrorMode from there as a thread of its own: one argument too
  // many is harmless, as the thread ends right after it returns.
  const auto get_error_mode = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetErrorMode")));
  DWORD probe_thread = 0;                 // the thread that reads the error mode, while it runs
  std::unique_ptr<ScopedHandle> waiting;  // the program's thread held while it does
  const auto resume = [&waiting] {
    if (waiting && waiting->valid()) ResumeThread(waiting->get());
    waiting.reset();
  };

  const DWORD started = GetTickCount();
  while (!run.finished) {
    DEBUG_EVENT event;
    if (!WaitForDebugEvent(&event, 1000)) {
      if (GetTickCount() - started > kRunTimeoutMs) {
        // Ended and let go, so that neither it nor its debug port outlives the run.
        TerminateProcess(process.get(), 1);
        DebugActiveProcessStop(info.dwProcessId);
        WaitForSingleObject(process.get(), kRunTimeoutMs);
        return run;
      }
      continue;
    }
    DWORD status = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        // The process and thread handles of this event belong to the system.
        if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        break;
      case OUTPUT_DEBUG_STRING_EVENT:
        run.debug_output.push_back(ReadDebugString(process.get(), event.u.DebugString));
        if (probe_error_mode && get_error_mode && !probe_thread) {
          // The writer waits, so that the program cannot end before the
          // mode is read.
          waiting = std::make_unique<ScopedHandle>(
              OpenThread(THREAD_SUSPEND_RESUME, FALSE, event.dwThreadId));
          if (waiting->valid()) SuspendThread(waiting->get());
          ScopedHandle probe(CreateRemoteThread(process.get(), nullptr, 0, get_error_mode, nullptr,
                                                0, &probe_thread));
          if (!probe.valid()) {
            probe_thread = 0;
            resume();
          }
        }
        break;
      case EXIT_THREAD_DEBUG_EVENT:
        if (probe_thread && event.dwThreadId == probe_thread) {
          run.error_modes.push_back(event.u.ExitThread.dwExitCode);
          probe_thread = 0;
          resume();
        }
        break;
      case EXCEPTION_DEBUG_EVENT:
        // The loader's initial breakpoint is ours to swallow; every other
        // exception goes back to the program's own handlers.
        if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
          status = DBG_EXCEPTION_NOT_HANDLED;
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        run.finished = true;
        run.exit_code = event.u.ExitProcess.dwExitCode;
        break;
      default:
        break;
    }
    if (!run.finished && HasWindow(info.dwProcessId)) run.opened_window = true;
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
  }
  WaitForSingleObject(process.get(), kRunTimeoutMs);
  DWORD code = 0;
  if (GetExitCodeProcess(process.get(), &code)) run.exit_code = code;
  return run;
}

}  // namespace toolkit
}  // namespace qvn
