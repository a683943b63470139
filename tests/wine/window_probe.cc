// A stand-in for the tool in the harness's own tests: it reports its raw
// command line to the debugger, opens a window when the line holds
// "--window", and exits with code 7.
#include <cstring>

#include "platform/win32/windows.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  const char* line = GetCommandLineA();
  OutputDebugStringA(line);
  if (std::strstr(line, "--window")) {
    HWND window = CreateWindowExA(0, "STATIC", "probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, instance, nullptr);
    // A debug event while the window stands, for the harness to see it.
    OutputDebugStringA(window ? "|window" : "|no window");
    if (window) DestroyWindow(window);
  }
  return 7;
}
