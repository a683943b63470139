#include "help/contents_file.h"

#include "base/exceptions.h"
#include "base/help_text.h"
#include "base/text.h"
#include "ide/command_line.h"

namespace qvn {

// The file is held once, as read (its pages, where the system maps them);
// the line is looked for, and the place of a new one found, in those
// bytes, and a rewrite writes them around the one line that changes. The
// view goes before the rewrite puts its file in the file's place: Windows
// replaces no file whose pages a view maps.
bool EditContentsFile(Platform& platform, const std::string& file_name, const std::string& line,
                      const std::string& anchor, BeforeReplace* before) {
  const bool uninstalling = ParamStr(platform.process, 2).empty();
  std::unique_ptr<FileView> view = ReadHelpText(platform.files, file_name);
  HelpText text(view->bytes());
  TextLine found;
  // Present on install, or absent on uninstall: nothing changes.
  if (text.FindLine(platform.locale, line, &found) != uninstalling) return false;
  // Known before the temporary file exists.
  if (text.HoldsNul())
    throw EStreamError(Format("Cannot rewrite file %s: it holds a NUL byte", {file_name}));
  const size_t end = text.TextEnd();
  const size_t at =
      uninstalling || anchor.empty()
          ? end
          : text.AfterLastLineHolding(platform.locale, platform.locale.AnsiUpperCase(anchor));
  TFileRewrite rewrite(platform.files, file_name);
  if (uninstalling) {
    text.WriteLines(rewrite, 0, found.begin);
    text.WriteLines(rewrite, found.next, end);
  } else {
    text.WriteLines(rewrite, 0, at);
    rewrite.Write(line.data(), line.size());
    rewrite.Write("\r\n", 2);
    text.WriteLines(rewrite, at, end);
  }
  // What is left of the text to write is in the rewrite's own buffer.
  view.reset();
  rewrite.Commit(before);
  return true;
}

}  // namespace qvn
