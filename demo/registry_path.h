// Registry keys as the demo names them: by their whole path, root included
// ("HKCU\Software\X", "HKLM\Software\X").
#ifndef QVN_DEMO_REGISTRY_PATH_H_
#define QVN_DEMO_REGISTRY_PATH_H_

#include <string>

#include "platform/win32/windows.h"

namespace demo {

// "HKCU\Software\X" gives HKEY_CURRENT_USER and "Software\X" (HKLM likewise).
HKEY SplitRoot(const std::string& path, std::string* sub);

// Creates the key (and its parents) and sets a REG_SZ value.
void WriteRegString(const std::string& key, const std::string& name, const std::string& text);

}  // namespace demo

#endif  // QVN_DEMO_REGISTRY_PATH_H_
