// PE image files made in memory for the tests of the import table reader:
// two sections, the second holding an import directory that names the
// given modules, laid out as a linker lays them out.
#ifndef QVN_TESTING_PE_IMAGE_H_
#define QVN_TESTING_PE_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvn {

struct PeImage {
  std::string bytes;
  // File offsets, for tests that damage the image.
  size_t directory_at = 0;       // the import directory's address (RVA) in the optional header
  size_t descriptors_at = 0;     // the first import descriptor
  size_t names_at = 0;           // the first module name
  uint32_t imports_address = 0;  // the import directory's RVA
};

// An image importing each of modules in turn (PE32, or PE32+ for a 64-bit
// one). With no modules the image has no import directory at all.
PeImage MakePeImage(const std::vector<std::string>& modules, bool pe32_plus = false);

// Writes a 32-bit little-endian value at offset.
void Put32(std::string* bytes, size_t offset, uint32_t value);

}  // namespace qvn

#endif  // QVN_TESTING_PE_IMAGE_H_
