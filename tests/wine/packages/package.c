/* The code of every test package. The tool only reads a package's resources;
   were a package ever loaded to run, it would end the tool's process with
   the exit code 77, which the tests would see. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) ExitProcess(77);
  return TRUE;
}
