// The ways to a process's program path, one for each generation of Windows,
// apart so that the tests can try both.
#ifndef QVN_PLATFORM_WIN32_PROCESS_LIST_H_
#define QVN_PLATFORM_WIN32_PROCESS_LIST_H_

#include <string>

#include "platform/win32/nt_calls.h"
#include "platform/win32/windows.h"

namespace qvn {

// Through QueryFullProcessImageNameA (Vista on, looked up at run time),
// from a handle with the right to query; empty where the call is missing or
// fails.
std::string ImagePathByQuery(const SystemExports& exports, HANDLE process);

// Through the first module of a module snapshot of the process, which is
// its program (Windows 2000 and XP); empty where the snapshot cannot be had.
std::string ImagePathByModules(DWORD process_id);

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_PROCESS_LIST_H_
