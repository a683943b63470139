#include "library/package_description.h"

#include <algorithm>
#include <memory>

#include "base/exceptions.h"
#include "base/text.h"
#include "base/user_rights.h"
#include "platform/paths.h"
#include "platform/utf16.h"
#include "registry/registry.h"

namespace qvn {
namespace {

const char kDescriptionResource[] = "DESCRIPTION";

// A broken override is no reason to fail a registration: a value of another
// type counts as none, as for the run-time that reads it when the IDE loads
// the package. So does one that is not letters alone: the code becomes
// part of a file name, and a user's own key must not make an elevated run
// load a module from anywhere but beside the package.
std::string ReadOverride(TRegistry& reg, const std::string& name) {
  std::string code;
  try {
    code = reg.ReadString(name);
  } catch (const ERegistryException&) {
    return "";
  }
  for (char c : code)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return "";
  return code;
}

// The text up to its first NUL; a lone last byte is no character.
std::u16string Utf16UpToNul(const std::string& bytes) {
  const std::u16string text = Utf16FromBytes(bytes.substr(0, bytes.size() / 2 * 2));
  return text.substr(0, text.find(u'\0'));
}

}  // namespace

std::string LocaleOverride(Platform& platform) {
  TRegistry reg(platform);
  if (!reg.OpenKeyReadOnly("Software\\Borland\\Locales") &&
      !reg.OpenKeyReadOnly("Software\\Borland\\Delphi\\Locales"))
    return "";
  std::string code = ReadOverride(reg, platform.process.ProgramPath());
  if (code.empty()) code = ReadOverride(reg, "");
  return code;
}

std::vector<std::string> LanguageModulePaths(Platform& platform, const std::string& path) {
  // Only a "." in the file name itself marks an extension to replace; the
  // folders are told apart by characters, as the second byte of a
  // double-byte one can be that of a backslash.
  const size_t dot = LastCharIndex(platform.locale, path, '.');
  const size_t slash = LastCharIndex(platform.locale, path, '\\');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  const std::string base = path.substr(0, dot + 1);
  const std::string language = platform.locale.ThreadLanguageAbbreviation();
  std::vector<std::string> paths;
  for (const std::string& code : {LocaleOverride(platform), language, language.substr(0, 2)}) {
    if (code.empty()) continue;
    const std::string candidate = base + code;
    if (std::find(paths.begin(), paths.end(), candidate) == paths.end()) paths.push_back(candidate);
  }
  return paths;
}

std::string GetPackageDescription(Platform& platform, const std::string& path) {
  // The package and its language modules lie in one folder, which may be
  // one that a standard user can change.
  FolderAccess folder(platform, FolderOf(platform.locale, path));
  return GetPackageDescription(platform, folder, path);
}

std::string GetPackageDescription(Platform& platform, FolderAccess& folder,
                                  const std::string& path) {
  ModuleLoader& modules = folder.platform().modules;
  // A file whose description runs past its end was cut short: it counts as
  // one that does not load, as a file too short for its headers would.
  auto read = [&platform, &modules](const std::string& file, Win32Error* error, std::string* text) {
    std::unique_ptr<LoadedModule> module = modules.LoadAsDataFile(file, error);
    if (!module) return false;
    std::string bytes;
    switch (module->ReadRcData(kDescriptionResource, &bytes)) {
      case RcData::kFound:
        *text = platform.locale.WideToAnsi(Utf16UpToNul(bytes));
        return true;
      case RcData::kMissing:
        text->clear();
        return true;
      case RcData::kDamaged:
        break;
    }
    *error = kErrorBadExeFormat;
    return false;
  };
  std::string text;
  Win32Error error = 0;
  const std::vector<std::string> candidates = LanguageModulePaths(platform, path);
  // The loads alone, with the user's rights taken on once for all of them.
  std::unique_ptr<Impersonation> held = folder.HoldUserRights();
  for (const std::string& candidate : candidates)
    if (read(candidate, &error, &text)) return text;
  error = 0;
  if (!read(path, &error, &text)) {
    held.reset();
    throw EPackageError(Format("Can't load package %s.", {path}), error);
  }
  return text;
}

}  // namespace qvn
