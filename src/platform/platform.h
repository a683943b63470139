// Everything the tool takes from the platform, handed to each operation.
#ifndef QVN_PLATFORM_PLATFORM_H_
#define QVN_PLATFORM_PLATFORM_H_

#include "platform/file_system.h"
#include "platform/locale.h"
#include "platform/module_loader.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace qvn {

struct Platform {
  Registry& registry;
  FileSystem& files;
  Locale& locale;
  System& system;
  ModuleLoader& modules;
};

}  // namespace qvn

#endif  // QVN_PLATFORM_PLATFORM_H_
