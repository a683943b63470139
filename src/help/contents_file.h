// The one edit the tool makes to a help text file: one line made present
// (install) or absent (uninstall).
#ifndef QVN_HELP_CONTENTS_FILE_H_
#define QVN_HELP_CONTENTS_FILE_H_

#include <string>

#include "base/file_rewrite.h"
#include "platform/platform.h"

namespace qvn {

// Installs when argument 2 of the command line is not empty, read anew at
// every call, and uninstalls when it is. On install an absent line goes
// directly after the last line that contains anchor (AnsiUpperCase, then
// Pos), at the top when none does, or at the end when anchor is empty; on
// uninstall the first line equal to line (AnsiCompareText) is removed. The
// file is written back only when it changed, and then returns true.
//
// A missing or unreadable file raises EFOpenError; a file that cannot be
// written raises EFCreateError or EWriteError and stays as it was. A file
// that holds a NUL byte is never rewritten, since its lines miss everything
// after the NUL: an edit that would change it raises EStreamError. A
// rewrite runs before (when given) once the new file is flushed, right
// before it takes the old one's place.
bool EditContentsFile(Platform& platform, const std::string& file_name, const std::string& line,
                      const std::string& anchor, BeforeReplace* before = nullptr);

}  // namespace qvn

#endif  // QVN_HELP_CONTENTS_FILE_H_
