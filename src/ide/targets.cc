#include "ide/targets.h"

namespace qvn {
namespace {
bool IsCppBuilder(uint8_t index) { return index >= 3; }
}  // namespace

std::string IdeRegistryKey(uint8_t index) {
  return std::string("Software\\Borland\\") + (IsCppBuilder(index) ? "C++Builder" : "Delphi") +
         "\\" + VersionDigits[index] + ".0";
}

std::string IdeHelpBaseName(uint8_t index) {
  return (IsCppBuilder(index) ? "bcb" : "delphi") + std::string(1, VersionDigits[index]);
}

std::string PackageFileName(uint8_t /*index*/) { return "qvn.bpl"; }

}  // namespace qvn
