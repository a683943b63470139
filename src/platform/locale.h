// The system's locale rules for text: upper-casing, comparison, the user's
// language, and the ANSI code page with its conversions to and from UTF-16.
// An interface so that the logic tests run under fixed Western European
// rules (TestLocale) on any host; the real one is Win32Locale.
#ifndef QVN_PLATFORM_LOCALE_H_
#define QVN_PLATFORM_LOCALE_H_

#include <cstdint>
#include <string>

namespace qvn {

class Locale {
 public:
  virtual ~Locale() = default;

  // The text upper-cased by the system's locale (CharUpperBuffA).
  virtual std::string AnsiUpperCase(const std::string& s) = 0;

  // Compares two texts with case ignored for the user's default locale
  // (CompareStringA with NORM_IGNORECASE): <0, 0 or >0.
  virtual int AnsiCompareText(const std::string& a, const std::string& b) = 0;

  // The thread locale's abbreviated language name (LOCALE_SABBREVLANGNAME),
  // such as "ENU"; empty when the system gives none.
  virtual std::string ThreadLanguageAbbreviation() = 0;

  // UTF-16 text converted to the ANSI code page.
  virtual std::string WideToAnsi(const std::u16string& text) = 0;

  // The ANSI code page that the 8-bit texts are in (GetACP).
  virtual uint32_t AnsiCodePage() = 0;

  // ANSI text converted to UTF-8, for text that people read elsewhere.
  virtual std::string AnsiToUtf8(const std::string& text) = 0;
  // ANSI text converted to UTF-16 (MultiByteToWideChar with CP_ACP).
  virtual std::u16string AnsiToWide(const std::string& text) = 0;

  // UTF-16 text upper-cased by the user's default locale (LCMapStringW with
  // LCMAP_UPPERCASE): the wide counterpart of AnsiUpperCase.
  virtual std::u16string WideUpperCase(const std::u16string& text) = 0;

  // Whether byte is the first of a two-byte character in the ANSI code page
  // (IsDBCSLeadByte). On the double-byte code pages (932, 936, 949, 950)
  // the second byte of a character can be 0x5C, a backslash, so a path is
  // taken apart character by character (see base/text.h), never by bytes.
  virtual bool IsLeadByte(char byte) = 0;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_LOCALE_H_
