/* Imports _aligned_malloc, which came with the msvcrt.dll of XP. */
#include <malloc.h>

int main(void) { return _aligned_malloc(16, 16) != NULL; }
