// Text helpers of the run-time: 1-based positions as the tool's algorithms
// use them. Texts are 8-bit strings in the system's ANSI code page.
#ifndef QVN_BASE_TEXT_H_
#define QVN_BASE_TEXT_H_

#include <cstddef>
#include <initializer_list>
#include <string>

namespace qvn {

// The 1-based position of the first occurrence of sub in s, byte by byte;
// 0 when absent. An empty sub is never found.
size_t Pos(const std::string& sub, const std::string& s);

// Replaces each "%s" of pattern, left to right, by the next of args.
std::string Format(const std::string& pattern, std::initializer_list<std::string> args);

}  // namespace qvn

#endif  // QVN_BASE_TEXT_H_
