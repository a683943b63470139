// Included ahead of every C++ file of the release build (cmake: -include).
//
// libstdc++ declares std::string's members extern templates, so every call
// goes to the library's own instantiation, string-inst.o: one object of
// 33 KB that the linker takes whole, as it is not split into sections.
// Without the declaration each member the tool calls is instantiated in
// its own section here, and the linker keeps only those: the same code
// from the same headers, a sixth of the exe less. -1 is libstdc++'s own
// value for "no extern templates for basic_string" (its assertion builds
// use it).
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE -1
