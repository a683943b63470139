// The baseline of the whole-run figures: a GUI-subsystem program that does
// nothing, built like qvnSetup.exe (mingw, -mwindows, statically linked).
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
