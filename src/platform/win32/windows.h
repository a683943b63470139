// Implementation here must contain only Win32 specific code.
// <windows.h> for the Win32 implementations, without the A/W macros that
// would rename the interfaces' own methods (DeleteFile, GetFileAttributes...).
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

#endif  // QVN_PLATFORM_WIN32_WINDOWS_H_
