// Everything the tool takes from the platform, handed to each operation.
#ifndef QVN_PLATFORM_PLATFORM_H_
#define QVN_PLATFORM_PLATFORM_H_

#include "platform/diagnostics.h"
#include "platform/file_system.h"
#include "platform/locale.h"
#include "platform/module_loader.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/rights.h"
#include "platform/running_programs.h"
#include "platform/warning_sink.h"

namespace qvn {

struct Platform {
  Registry& registry;
  FileSystem& files;
  Locale& locale;
  Process& process;
  Diagnostics& diagnostics;
  Rights& rights;
  RunningPrograms& running;
  WarningSink& warnings;
  ModuleLoader& modules;

  // The same platform with another file system and module loader in front
  // (those that act with a standard user's rights).
  Platform With(FileSystem& other_files, ModuleLoader& other_modules) const {
    return {registry, other_files, locale,   process,      diagnostics,
            rights,   running,     warnings, other_modules};
  }
};

}  // namespace qvn

#endif  // QVN_PLATFORM_PLATFORM_H_
