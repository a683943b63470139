/* Imports a few functions that Windows 2000 has: the import check passes it. */
#include <string.h>
#include <windows.h>

int main(int argc, char **argv) {
  LARGE_INTEGER size;
  (void)argc;
  return GetFileSizeEx(GetStdHandle(STD_INPUT_HANDLE), &size) + (int)strlen(argv[0]);
}
