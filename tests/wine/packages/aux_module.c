/* qvnaux.dll: a DLL that a test package imports. Its code never runs
   either: the tool reads the package's import table as data. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) ExitProcess(77);
  return TRUE;
}

__declspec(dllexport) int QvnAux(void) { return 1; }
