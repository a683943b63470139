// <windows.h> for the Win32 implementations, without the A/W macros that
// would rename the interfaces' own methods (DeleteFile, GetFileAttributes...).
//
// The rule for the code that includes it: the exe may import only what
// Windows 2000 exports (tests/check-imports.sh fails it otherwise, as that
// loader would refuse it), so a later function is looked up when it is
// needed (SystemExport below) and the code goes on without it where it is
// missing.
#ifndef QVN_PLATFORM_WIN32_WINDOWS_H_
#define QVN_PLATFORM_WIN32_WINDOWS_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef DeleteFile
#undef GetFileAttributes
#undef CopyFile
#undef MoveFile
#undef ReplaceFile
#undef CreateFile
#undef LoadLibrary
#undef FindResource
#undef GetModuleFileName

namespace qvn {

// The export name of module (one that every process has loaded: kernel32,
// ntdll), looked up at run time; null where this Windows lacks it. Through
// void*, as a FARPROC has another signature than the export.
template <typename Function>
Function SystemExport(const char* module, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(module), name)));
}

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_WINDOWS_H_
