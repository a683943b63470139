/* Imports AddVectoredExceptionHandler (XP), which the mingw-w64 headers
   declare even for Windows 2000. */
#include <windows.h>

static LONG CALLBACK Handler(EXCEPTION_POINTERS *info) {
  (void)info;
  return EXCEPTION_CONTINUE_SEARCH;
}

int main(void) { return AddVectoredExceptionHandler(0, Handler) != NULL; }
