/* Imports GetTickCount64 (Vista), which the Windows 2000 headers hide. */
#include <windows.h>

int main(void) { return (int)(GetTickCount64() & 1); }
