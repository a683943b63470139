// UTF-16 as Windows keeps it in registry data and in resources: code units
// of two bytes each, the low byte first.
#ifndef QVN_PLATFORM_UTF16_H_
#define QVN_PLATFORM_UTF16_H_

#include <string>

namespace qvn {

// The bytes in code units; an odd last byte is the low half of a last unit,
// as a W call gives data of an odd size in a buffer of units.
inline std::u16string Utf16FromBytes(const std::string& bytes) {
  std::u16string units((bytes.size() + 1) / 2, u'\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    units[i / 2] |= static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << (i % 2 * 8));
  return units;
}

// The code units as bytes, two each.
inline std::string BytesOfUtf16(const std::u16string& units) {
  std::string bytes;
  bytes.reserve(2 * units.size());
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace qvn

#endif  // QVN_PLATFORM_UTF16_H_
