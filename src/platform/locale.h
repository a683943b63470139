// The system's locale rules for 8-bit text.
#ifndef QVN_PLATFORM_LOCALE_H_
#define QVN_PLATFORM_LOCALE_H_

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
};

}  // namespace qvn

#endif  // QVN_PLATFORM_LOCALE_H_
