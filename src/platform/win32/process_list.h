// The ways to the list of processes and to a process's program path, one
// for each generation of Windows or of the API, apart so that the tests can
// try both.
#ifndef QVN_PLATFORM_WIN32_PROCESS_LIST_H_
#define QVN_PLATFORM_WIN32_PROCESS_LIST_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/error_codes.h"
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

// Each running process's id and program file name (without its folder), in
// the ANSI code page. By NtQuerySystemInformation (ntdll, since Windows NT),
// one call: Toolhelp's snapshot answers the same from that call, and under
// Wine costs a file mapping and a view of it mapped for each process
// listed, some 2 ms a run. False where the call is missing or fails.
bool ProcessesByQuery(const SystemExports& exports,
                      std::vector<std::pair<uint32_t, std::string>>* processes);
// The same from a Toolhelp snapshot (Process32First, Process32Next), which
// says why where it fails; where ntdll's call does not answer.
Win32Error ProcessesBySnapshot(std::vector<std::pair<uint32_t, std::string>>* processes);

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_PROCESS_LIST_H_
