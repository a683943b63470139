#include "help/contents_file.h"

#include "base/exceptions.h"
#include "base/help_text.h"
#include "base/text.h"
#include "ide/command_line.h"

namespace qvn {

// The file is held once, as read; the line is looked for, and the place
// of a new one found, in those bytes, and a rewrite writes them around the
// one line that changes.
bool EditContentsFile(Platform& platform, const std::string& file_name, const std::string& line,
                      const std::string& anchor, BeforeReplace* before) {
  const bool uninstalling = ParamStr(platform.process, 2).empty();
  const std::string bytes = ReadHelpText(platform.files, file_name);
  HelpText text(bytes);
  TextLine found;
  // Present on install, or absent on uninstall: nothing changes.
  if (text.FindLine(platform.locale, line, &found) != uninstalling) return false;
  // Known before the temporary file exists.
  if (text.HoldsNul())
    throw EStreamError(Format("Cannot rewrite file %s: it holds a NUL byte", {file_name}));
  const size_t end = text.TextEnd();
  if (uninstalling) {
    TFileRewrite rewrite(platform.files, file_name);
    text.WriteLines(rewrite, 0, found.begin);
    text.WriteLines(rewrite, found.next, end);
    rewrite.Commit(before);
    return true;
  }
  const size_t at = anchor.empty() ? end
                                   : text.AfterLastLineHolding(
                                         platform.locale, platform.locale.AnsiUpperCase(anchor));
  TFileRewrite rewrite(platform.files, file_name);
  text.WriteLines(rewrite, 0, at);
  rewrite.Write(line.data(), line.size());
  rewrite.Write("\r\n", 2);
  text.WriteLines(rewrite, at, end);
  rewrite.Commit(before);
  return true;
}

}  // namespace qvn
