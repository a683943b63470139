// The C++ library's throw helpers for the faults of its own strings and
// containers (a length past max_size(), a position past the end), defined
// here in place of the library's own. Those throw std::length_error and its
// kin, which in this library's ABI hold a copy-on-write string: with them
// comes a second string implementation, about 54 KB of the exe. These throw
// the same text as a plain std::exception, which the one guard reports in
// the same way (RunGuarded catches std::exception by its base), and
// std::bad_alloc stays itself. Linked into qvnSetup.exe only; a helper
// missing here makes the library's own come back, and the link then fails
// on the twice-defined ones instead of growing in silence.
#include <exception>
#include <new>

namespace {

class LibraryFault : public std::exception {
 public:
  explicit LibraryFault(const char* what) : what_(what) {}
  const char* what() const noexcept override { return what_; }

 private:
  const char* what_;  // the library passes string literals
};

}  // namespace

namespace std {

void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }
void __throw_length_error(const char* what) { throw LibraryFault(what); }
void __throw_logic_error(const char* what) { throw LibraryFault(what); }
void __throw_out_of_range(const char* what) { throw LibraryFault(what); }
// The format is shown as it stands: its numbers would need printf.
void __throw_out_of_range_fmt(const char* format, ...) { throw LibraryFault(format); }
void __throw_invalid_argument(const char* what) { throw LibraryFault(what); }

}  // namespace std
