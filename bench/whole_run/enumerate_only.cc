// The floor of the whole-run figures: a GUI program that does only what any
// run of the tool must, list every value name of the five IDEs' "Known
// Packages" keys, one RegEnumValueA each, and nothing else.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const char* const keys[5] = {"Software\\Borland\\Delphi\\4.0\\Known Packages",
                               "Software\\Borland\\Delphi\\5.0\\Known Packages",
                               "Software\\Borland\\Delphi\\6.0\\Known Packages",
                               "Software\\Borland\\C++Builder\\4.0\\Known Packages",
                               "Software\\Borland\\C++Builder\\5.0\\Known Packages"};
  DWORD listed = 0;
  for (const char* path : keys) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    DWORD count = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                     nullptr, nullptr, nullptr);
    char name[MAX_PATH];
    for (DWORD i = 0; i < count; ++i) {
      DWORD size = sizeof name;
      if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
        ++listed;
    }
    RegCloseKey(key);
  }
  return listed > 0 ? 0 : 1;
}
