// Any file bytes as a package: the import table reader ends, reads nothing
// outside the bytes, and names only what the bytes hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "library/package_imports.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

std::string Folded(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names = {"left over"};
  const bool readable = qvn::ReadImportNames(bytes, &names);
  if (!readable) Check(names.empty());
  Check(names.size() <= 4096);
  std::vector<std::string> seen;
  for (const std::string& name : names) {
    // A name of the file, whole, with the NUL that ends it there.
    Check(!name.empty() && name.find('\0') == std::string::npos);
    Check(bytes.find(name + '\0') != std::string::npos);
    // Each once, letter case aside.
    for (const std::string& other : seen) Check(other != Folded(name));
    seen.push_back(Folded(name));
  }
  // The same bytes, the same answer.
  std::vector<std::string> again;
  Check(qvn::ReadImportNames(bytes, &again) == readable && again == names);
  return 0;
}
