// The floor of the whole-run figures: a GUI program that does only what any
// run of the tool must, list every value name of the five IDEs' "Known
// Packages" keys (and, with the argument "uninstall", of their "Palette"
// keys too, which an uninstall searches), one RegEnumValueA each, and
// nothing else.
#include <windows.h>

#include <cstring>

namespace {

const char* const kIdeKeys[5] = {"Software\\Borland\\Delphi\\4.0", "Software\\Borland\\Delphi\\5.0",
                                 "Software\\Borland\\Delphi\\6.0",
                                 "Software\\Borland\\C++Builder\\4.0",
                                 "Software\\Borland\\C++Builder\\5.0"};

DWORD ListValueNames(const char* ide_key, const char* subkey) {
  char path[MAX_PATH];
  lstrcpyA(path, ide_key);
  lstrcatA(path, subkey);
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD count = 0, listed = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                   nullptr, nullptr, nullptr);
  char name[MAX_PATH];
  for (DWORD i = 0; i < count; ++i) {
    DWORD size = sizeof name;
    if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      ++listed;
  }
  RegCloseKey(key);
  return listed;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR line, int) {
  const bool uninstall = std::strcmp(line, "uninstall") == 0;
  DWORD listed = 0;
  for (const char* ide_key : kIdeKeys) {
    listed += ListValueNames(ide_key, "\\Known Packages");
    if (uninstall) listed += ListValueNames(ide_key, "\\Palette");
  }
  return listed > 0 ? 0 : 1;
}
