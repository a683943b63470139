// qvnSetup.exe: a GUI-subsystem program that opens no window, prints
// nothing and always exits with code 0.
#include "driver/setup.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  qvn::Win32Platform win32;
  return qvn::RunGuarded(win32.platform());
}
