// A token's information block as the tests read it, to look at what a
// token holds by Windows' own calls.
#ifndef QVN_TESTS_WIN32_TOKEN_QUERY_H_
#define QVN_TESTS_WIN32_TOKEN_QUERY_H_

#include <vector>

#include "platform/win32/windows.h"

namespace qvn {

// The block of information of token; empty where it cannot be had.
inline std::vector<char> QueryTokenBlock(HANDLE token, TOKEN_INFORMATION_CLASS information) {
  DWORD size = 0;
  GetTokenInformation(token, information, nullptr, 0, &size);
  std::vector<char> block(size);
  if (size == 0 || !GetTokenInformation(token, information, block.data(), size, &size))
    block.clear();
  return block;
}

}  // namespace qvn

#endif  // QVN_TESTS_WIN32_TOKEN_QUERY_H_
