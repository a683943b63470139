// SIDs as text, for the names and messages that carry them.
#ifndef QVN_PLATFORM_WIN32_SECURITY_H_
#define QVN_PLATFORM_WIN32_SECURITY_H_

#include <string>

#include "platform/win32/windows.h"

namespace qvn {

// A SID as "S-1-5-21-...", written out here: ConvertSidToStringSidA is
// declared only in sddl.h, which the import check does not grant Windows
// 2000. Empty for no SID or one that is not valid.
inline std::string SidText(PSID sid) {
  if (!sid || !IsValidSid(sid)) return std::string();
  // In 32-bit arithmetic: a 64-bit division would bring in libgcc's.
  const auto append = [](std::string* text, DWORD value) {
    char digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) *text += digits[--count];
  };
  const BYTE* authority = GetSidIdentifierAuthority(sid)->Value;
  std::string text = "S-1-";
  if (authority[0] != 0 || authority[1] != 0) {
    // As Windows writes an authority that does not fit 32 bits.
    text += "0x";
    for (int i = 0; i < 6; ++i) {
      text += "0123456789ABCDEF"[authority[i] >> 4];
      text += "0123456789ABCDEF"[authority[i] & 0xF];
    }
  } else {
    append(&text, static_cast<DWORD>(authority[2]) << 24 | authority[3] << 16 | authority[4] << 8 |
                      authority[5]);
  }
  const UCHAR count = *GetSidSubAuthorityCount(sid);
  for (UCHAR i = 0; i < count; ++i) {
    text += '-';
    append(&text, *GetSidSubAuthority(sid, i));
  }
  return text;
}

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_SECURITY_H_
