#include "platform/win32/platform.h"
#include "platform/win32/text.h"
#include "platform/win32/windows.h"

namespace qvn {

std::u16string AnsiToUtf16(const std::string& text) {
  if (text.empty()) return u"";
  const int count = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), count, nullptr, 0);
  if (size <= 0) return u"";
  std::u16string result(size, u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), count, reinterpret_cast<wchar_t*>(&result[0]), size);
  return result;
}

std::string Utf16ToCodePage(UINT code_page, const std::u16string& text) {
  if (text.empty()) return "";
  const wchar_t* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int count = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(code_page, 0, wide, count, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return "";
  std::string result(size, '\0');
  WideCharToMultiByte(code_page, 0, wide, count, &result[0], size, nullptr, nullptr);
  return result;
}

// LCMapStringA gives CharUpperBuffA's bytes (the Wine tests check every
// byte in three code pages) without user32.dll, whose start-up costs each
// run more than all its registry work for a few IDEs. LOCALE_USE_CP_ACP: the
// ANSI code page, as CharUpperBuffA converts, not the user locale's own.
//
// Printable ASCII alone (0x20 to 0x7E), which value names and help lines
// mostly are, has a-z as its only lower-case letters in every locale (the
// Wine tests check it): mapped here, it costs no conversion to UTF-16 and
// back, some 1.6 us a name under Wine, for each of thousands of names.
std::string Win32Locale::AnsiUpperCase(const std::string& s) {
  std::string ascii = s;
  bool plain = true;
  for (char& c : ascii) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) {
      plain = false;
      break;
    }
    if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 0x20);
  }
  if (plain) return ascii;
  std::string result(s.size(), '\0');
  const int size = static_cast<int>(s.size());
  const int length = LCMapStringA(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE | LOCALE_USE_CP_ACP,
                                  s.data(), size, &result[0], size);
  // CharUpperBuffA maps in place, so its result has the text's length; a
  // call that fails, or gives another length, leaves the text as it is.
  if (length != size) return s;
  return result;
}

int Win32Locale::AnsiCompareText(const std::string& a, const std::string& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                        b.data(), static_cast<int>(b.size())) -
         CSTR_EQUAL;
}

std::string Win32Locale::ThreadLanguageAbbreviation() {
  char name[16] = {};
  int length = GetLocaleInfoA(GetThreadLocale(), LOCALE_SABBREVLANGNAME, name, sizeof name);
  if (length <= 0) return "";
  return std::string(name);
}

std::string Win32Locale::WideToAnsi(const std::u16string& text) {
  return Utf16ToCodePage(CP_ACP, text);
}

uint32_t Win32Locale::AnsiCodePage() { return GetACP(); }

std::string Win32Locale::AnsiToUtf8(const std::string& text) {
  return Utf16ToCodePage(CP_UTF8, AnsiToUtf16(text));
}

std::u16string Win32Locale::AnsiToWide(const std::string& text) { return AnsiToUtf16(text); }

std::u16string Win32Locale::WideUpperCase(const std::u16string& text) {
  if (text.empty()) return u"";
  std::u16string result = text;
  // Upper-casing keeps the length in UTF-16 units.
  const int count = static_cast<int>(text.size());
  if (LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE,
                   reinterpret_cast<const wchar_t*>(text.data()), count,
                   reinterpret_cast<wchar_t*>(&result[0]), count) != count)
    return text;
  return result;
}

bool Win32Locale::IsLeadByte(char byte) { return IsDBCSLeadByte(static_cast<BYTE>(byte)) != 0; }

}  // namespace qvn
