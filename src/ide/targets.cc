#include "ide/targets.h"

namespace qvn {
namespace {

bool IsCppBuilder(uint8_t index) { return index >= 3; }

// Delphi 4's help came before the OpenHelp files of the later IDEs.
bool IsDelphi4(uint8_t index) { return !IsCppBuilder(index) && VersionDigits[index] == '4'; }

}  // namespace

std::string IdeTargetCode(uint8_t index) {
  return std::string(IsCppBuilder(index) ? "C" : "D") + VersionDigits[index];
}

std::string IdeName(uint8_t index) {
  return std::string(IsCppBuilder(index) ? "C++Builder " : "Delphi ") + VersionDigits[index];
}

std::string IdeProgramName(uint8_t index) {
  return IsCppBuilder(index) ? "bcb.exe" : "delphi32.exe";
}

std::string IdeRegistryKey(uint8_t index) {
  return std::string("Software\\Borland\\") + (IsCppBuilder(index) ? "C++Builder" : "Delphi") +
         "\\" + VersionDigits[index] + ".0";
}

std::string IdeHelpBaseName(uint8_t index) {
  return (IsCppBuilder(index) ? "bcb" : "delphi") + std::string(1, VersionDigits[index]);
}

std::string PackageFileName(uint8_t /*index*/) { return "qvn.bpl"; }

std::string IdeRootMacro(uint8_t index) { return IsCppBuilder(index) ? "$(BCB)" : "$(DELPHI)"; }

IdeHelpFiles IdeHelpFilesOf(uint8_t index) {
  if (IsDelphi4(index)) return {".cnt", ".cnt", ".cfg"};
  return {".ohc", ".ohi", ".ohl"};
}

std::string IdeIncludeTarget(uint8_t index, const std::string& help_base) {
  const char* const link = IdeHelpFilesOf(index).link;
  return IsDelphi4(index) ? help_base + link : IdeHelpBaseName(index) + link;
}

}  // namespace qvn
