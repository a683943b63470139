/*
 * Upper-cases and compares ANSI strings through Win32, by explicit length.
 */
#include "platform/win32_platform.h"
#include "platform/win32_windows.h"

namespace qvn {

std::string Win32Locale::AnsiUpperCase(const std::string& s) {
  std::string result = s;
  if (!result.empty()) CharUpperBuffA(&result[0], static_cast<DWORD>(result.size()));
  return result;
}

int Win32Locale::AnsiCompareText(const std::string& a, const std::string& b) {
  // A successful call returns 1, 2 or 3, so subtracting CSTR_EQUAL (2) gives -1, 0 or 1.
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                        b.data(), static_cast<int>(b.size())) -
         CSTR_EQUAL;
}

}  // namespace qvn
