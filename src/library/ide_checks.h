// What the tool looks at around an IDE target without changing anything,
// and reports with WarningSink::Warn: an IDE that is running while its settings
// are edited, and what the package imports that the IDE will not find.
#ifndef QVN_LIBRARY_IDE_CHECKS_H_
#define QVN_LIBRARY_IDE_CHECKS_H_

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace qvn {

// The Bin folder of the current target's IDE: its machine-wide RootDir and
// "\Bin"; empty when the IDE has no RootDir, or one of another type (a
// report is no reason to end the run).
std::string IdeBinDir(Platform& platform);

// One warning for each process of the current target's IDE, its program in
// RootDir\Bin, that runs as the user whose settings the run edits: the IDE
// keeps its package list and library paths in memory and may write them
// back when it closes, over what this run changed. Another user's IDE does
// not write this user's settings. The run goes on as before. The folders
// are compared in their long forms, whichever form RootDir is written in.
void ReportRunningIde(Platform& platform);

}  // namespace qvn

#endif  // QVN_LIBRARY_IDE_CHECKS_H_
