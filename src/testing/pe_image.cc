/*
 * Builds a small PE file as a byte string, field by field at fixed offsets. The headers fill the
 * first 0x200 bytes, a block of code follows at 0x200, and the import data starts at 0x400. That
 * data grows in a string of its own, since its addresses depend on its size so far, and is
 * appended last so that both sections land where their headers say. Put16 and Put32 overwrite
 * bytes in place, so the room must exist before they are called.
 */
#include "testing/pe_image.h"

namespace qvn {
namespace {

void Put16(std::string* bytes, size_t offset, uint32_t value) {
  (*bytes)[offset] = static_cast<char>(value & 0xFF);
  (*bytes)[offset + 1] = static_cast<char>(value >> 8 & 0xFF);
}

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kTextAddress = 0x1000, kImportsAddress = 0x2000;

// Rounds up to whole file blocks: 0x201 becomes 0x400, 0x200 stays as it is and 0 gives 0.
uint32_t Aligned(size_t size) {
  return static_cast<uint32_t>((size + kFileAlignment - 1) / kFileAlignment * kFileAlignment);
}

}  // namespace

void Put32(std::string* bytes, size_t offset, uint32_t value) {
  Put16(bytes, offset, value & 0xFFFF);
  Put16(bytes, offset + 2, value >> 16);
}

PeImage MakePeImage(const std::vector<std::string>& modules, bool pe32_plus) {
  PeImage image;
  const size_t pe = 0x80;
  const size_t optional = pe + 24;
  const uint32_t optional_size = pe32_plus ? 240 : 224;
  const size_t directories = optional + (pe32_plus ? 112 : 96);
  // The two 40-byte section headers end at 0x1D8 in PE32+ and at 0x1C8 in PE32, within the 0x200
  // bytes kept for headers.
  const size_t sections = optional + optional_size;
  std::string& b = image.bytes;
  b.assign(kFileAlignment, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put32(&b, 0x3C, pe);
  b.replace(pe, 4, std::string("PE\0\0", 4));
  Put16(&b, pe + 4, pe32_plus ? 0x8664 : 0x14C);  // machine
  Put16(&b, pe + 6, 2);                           // sections
  Put16(&b, pe + 20, optional_size);
  Put16(&b, pe + 22, 0x2102);  // a DLL
  Put16(&b, optional, pe32_plus ? 0x20B : 0x10B);
  Put32(&b, optional + 32, 0x1000);          // section alignment
  Put32(&b, optional + 36, kFileAlignment);  // file alignment
  Put32(&b, optional + 60, kFileAlignment);  // size of headers
  Put32(&b, directories - 4, 16);            // data directories

  // The import data: the descriptors with their closing empty one, then for
  // each module an address table (one zero entry, as nothing is bound)
  // and its name.
  const size_t descriptors = (modules.size() + 1) * 20;
  std::string data(descriptors, '\0');
  for (size_t i = 0; i < modules.size(); ++i) {
    // The size is read before the append, so it marks where this module's table starts. With one
    // module in PE32, 40 bytes of descriptors put the table at 0x2028 and the name at 0x2030,
    // which is file offset 0x430.
    const uint32_t thunks = static_cast<uint32_t>(kImportsAddress + data.size());
    data.append(pe32_plus ? 16 : 8, '\0');
    const uint32_t name = static_cast<uint32_t>(kImportsAddress + data.size());
    if (i == 0) image.names_at = 2 * kFileAlignment + data.size();
    data += modules[i];
    data += '\0';
    Put32(&data, i * 20 + 0, thunks);  // the lookup table: the same zero entries
    Put32(&data, i * 20 + 12, name);
    Put32(&data, i * 20 + 16, thunks);
  }
  image.imports_address = modules.empty() ? 0 : kImportsAddress;
  image.directory_at = directories + 8;
  image.descriptors_at = 2 * kFileAlignment;
  if (!modules.empty()) {
    Put32(&b, directories + 8, kImportsAddress);
    Put32(&b, directories + 12, static_cast<uint32_t>(descriptors));
  }

  struct Section {
    const char* name;
    uint32_t address, size, offset;
  } table[] = {{".text", kTextAddress, kFileAlignment, kFileAlignment},
               {".idata", kImportsAddress, Aligned(data.size()), 2 * kFileAlignment}};
  for (size_t i = 0; i < 2; ++i) {
    const size_t at = sections + i * 40;
    // Six bytes take ".text" with its NUL and the whole of ".idata"; the rest of the name field is
    // zero already.
    b.replace(at, 6, std::string(table[i].name, 6));
    Put32(&b, at + 8, table[i].size);  // virtual size
    Put32(&b, at + 12, table[i].address);
    Put32(&b, at + 16, table[i].size);
    Put32(&b, at + 20, table[i].offset);
  }
  b.append(kFileAlignment, '\xC3');  // code: ret
  data.resize(Aligned(data.size()), '\0');
  b += data;
  return image;
}

}  // namespace qvn
