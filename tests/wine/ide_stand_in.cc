// A stand-in for a running IDE of the family: a hidden main window of the
// class every one of them has, "TAppBuilder", kept until the program is
// ended or, should nobody end it, for ten minutes. Copied to
// RootDir\Bin\delphi32.exe it also stands in for the IDE's process.
#include "platform/win32/windows.h"

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, message, w, l);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = "TAppBuilder";
  if (!RegisterClassA(&window_class)) return 1;
  HWND window = CreateWindowExA(0, "TAppBuilder", "Delphi", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                                nullptr, instance, nullptr);
  if (!window) return 2;
  SetTimer(window, 1, 10 * 60 * 1000, nullptr);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER) break;
    DispatchMessageA(&message);
  }
  return 0;
}
