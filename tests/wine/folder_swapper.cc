// folder_swapper A B STOP: swaps the folders A and B (full paths) with
// MoveFileExA, over and over, each after a pause of 0 to 39 ms (so that a
// run sometimes finds one of them in place from start to end, and
// sometimes sees them swapped under it), until the file STOP exists; then
// prints how many swaps went through and how many a share mode refused. What a user
// does in a folder of his while the tool works there: Windows' own rules
// for renames apply to it, so a folder that the tool holds open without
// sharing deletion cannot be swapped meanwhile.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/windows.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string a = argv[1], b = argv[2], parked = a + ".swap";
  long swapped = 0, refused = 0;
  srand(GetCurrentProcessId());
  while (GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES) {
    Sleep(static_cast<DWORD>(rand() % 40));
    if (!MoveFileExA(a.c_str(), parked.c_str(), 0)) {
      ++refused;
      continue;
    }
    if (!MoveFileExA(b.c_str(), a.c_str(), 0)) {
      ++refused;
      MoveFileExA(parked.c_str(), a.c_str(), 0);
      continue;
    }
    // B's name is free now: nothing holds it.
    MoveFileExA(parked.c_str(), b.c_str(), 0);
    ++swapped;
  }
  printf("%ld %ld\n", swapped, refused);
  return 0;
}
