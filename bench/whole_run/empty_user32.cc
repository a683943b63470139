// The empty GUI program of the whole-run figures, importing user32.dll as
// the tool does (for MessageBeep and CharUpperBuffA): the difference to the
// plain empty program is what loading user32.dll costs a process.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR line, int) {
  // Never true for the runs timed, but the import stays.
  if (line[0] == '\x01') MessageBeep(0);
  return 0;
}
