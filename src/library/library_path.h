// The IDE's library path lists: "Search Path" and "Browsing Path" under the
// IDE's per-user "Library" key, each a text of directories separated by ";".
#ifndef QVN_LIBRARY_LIBRARY_PATH_H_
#define QVN_LIBRARY_LIBRARY_PATH_H_

#include <string>

#include "platform/platform.h"

namespace qvn {

// Appends ";" + dir to the list value value_name of the current IDE target,
// or takes dir out of it, and writes the list back as REG_SZ in either case.
// The list is read and written as UTF-16, so that other products' entries
// keep characters the ANSI code page cannot hold; dir, which comes from the
// ANSI command line, is widened through that code page. Nothing happens
// when the "Library" key cannot be opened with full access.
void EditLibraryPath(Platform& platform, const std::string& value_name, const std::string& dir,
                     bool add);

// The list with ";" + dir taken out: the last entry equal to dir, case
// ignored as the locale upper-cases. The first entry has no ";" in front and
// is never taken out, so entries the tool did not add survive; an empty dir
// takes out nothing.
std::u16string RemoveLibraryPathEntry(Locale& locale, const std::u16string& list,
                                      const std::u16string& dir);

// dir up to and including its last "\", followed by "Source"; empty when
// dir holds no "\". Backslashes are characters of the locale's ANSI code
// page, not bytes that end a double-byte character.
std::string SourceDirOf(Platform& platform, const std::string& dir);

}  // namespace qvn

#endif  // QVN_LIBRARY_LIBRARY_PATH_H_
