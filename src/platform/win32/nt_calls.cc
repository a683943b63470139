#include "platform/win32/nt_calls.h"

namespace qvn {

SystemExports::SystemExports()
    : query_information_file(
          SystemExport<NtQueryInformationFileCall>("ntdll.dll", "NtQueryInformationFile")),
      query_volume_information_file(SystemExport<NtQueryVolumeInformationFileCall>(
          "ntdll.dll", "NtQueryVolumeInformationFile")),
      set_information_file(
          SystemExport<NtSetInformationFileCall>("ntdll.dll", "NtSetInformationFile")),
      query_directory_file(
          SystemExport<NtQueryDirectoryFileCall>("ntdll.dll", "NtQueryDirectoryFile")),
      query_key(SystemExport<NtQueryKeyCall>("ntdll.dll", "NtQueryKey")),
      query_object(SystemExport<NtQueryObjectCall>("ntdll.dll", "NtQueryObject")),
      equal_unicode_string(
          SystemExport<RtlEqualUnicodeStringCall>("ntdll.dll", "RtlEqualUnicodeString")),
      status_to_dos_error(
          SystemExport<RtlNtStatusToDosErrorCall>("ntdll.dll", "RtlNtStatusToDosError")),
      query_system_information(
          SystemExport<NtQuerySystemInformationCall>("ntdll.dll", "NtQuerySystemInformation")),
      get_final_path_name(
          SystemExport<GetFinalPathNameByHandleCall>("kernel32.dll", "GetFinalPathNameByHandleW")),
      query_full_process_image_name(SystemExport<QueryFullProcessImageNameCall>(
          "kernel32.dll", "QueryFullProcessImageNameA")) {}

Win32Error ErrorOfStatus(const SystemExports& exports, LONG status) {
  if (status >= 0) return ERROR_SUCCESS;
  const ULONG error =
      exports.status_to_dos_error ? exports.status_to_dos_error(status) : ERROR_ACCESS_DENIED;
  return error != ERROR_SUCCESS ? static_cast<Win32Error>(error) : ERROR_ACCESS_DENIED;
}

}  // namespace qvn
