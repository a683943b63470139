// Text between the ANSI code page and UTF-16, over MultiByteToWideChar and
// WideCharToMultiByte: Win32Locale's conversions, and the widening of the
// value names that the registry's W calls take. UTF-16 is held in a
// std::u16string, not a std::wstring: the C++ library ships std::wstring
// ready-made, and its first use brings all of it into the exe (some 35 KB),
// where std::u16string is made from the header, only the parts used.
#ifndef QVN_PLATFORM_WIN32_TEXT_H_
#define QVN_PLATFORM_WIN32_TEXT_H_

#include <string>

#include "platform/win32/windows.h"

namespace qvn {

// ANSI text in UTF-16; empty when the system cannot convert it.
std::u16string AnsiToUtf16(const std::string& text);
// UTF-16 text in a code page (CP_ACP, CP_UTF8); empty when the system
// cannot convert it.
std::string Utf16ToCodePage(UINT code_page, const std::u16string& text);

inline const wchar_t* WideChars(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_TEXT_H_
