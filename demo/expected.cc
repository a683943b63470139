#include "expected.h"

#include "fixture.h"

namespace demo {

namespace {

// Inserts line after the last line that holds anchor in any letter case,
// or at the top when none does.
void InsertAfterLast(std::vector<std::string>& lines, const std::string& anchor,
                     const std::string& line) {
  size_t at = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (Fold(lines[i]).find(Fold(anchor)) != std::string::npos) at = i + 1;
  lines.insert(lines.begin() + at, line);
}

void EditFile(Snapshot& s, const std::string& path, const std::string& anchor,
              const std::string& line, bool append = false) {
  std::vector<std::string> lines = SplitLines(FindFile(s, path)->bytes);
  if (append)
    lines.push_back(line);
  else
    InsertAfterLast(lines, anchor, line);
  SetFile(s, path, JoinLines(lines));
}

void AppendToList(Snapshot& s, const std::string& key, const std::string& name,
                  const std::string& dir) {
  const RegValue* v = FindValue(s, key, name);
  SetString(s, key, name, (v ? v->Text() : std::string()) + ";" + dir);
}

}  // namespace

std::vector<Group> Groups(const std::vector<Group>& extra, const std::string& product_dir) {
  std::vector<Group> groups;
  for (const Ide& ide : InstalledIdes())
    groups.push_back({ide.title + "  (" + ide.UserKey() + ", " + ide.root_dir + ")",
                      {ide.UserKey(), ide.MachineKey(), ide.root_dir}});
  groups.push_back({"Delphi 4, Delphi 6, C++Builder 4  (not installed)", MissingIdeKeys()});
  groups.push_back({std::string("Windows Help  (") + kWindowsHelpKey + ")", {kWindowsHelpKey}});
  groups.push_back({"Quorvane  (" + product_dir + ")", {product_dir}});
  groups.insert(groups.end(), extra.begin(), extra.end());
  return groups;
}

Snapshot Take(const std::vector<std::string>& extra_roots,
              const std::vector<std::string>& product_dirs) {
  std::vector<std::string> roots = {"HKCU\\Software\\Borland", "HKLM\\Software\\Borland",
                                    kWindowsHelpKey};
  roots.insert(roots.end(), extra_roots.begin(), extra_roots.end());
  std::vector<std::string> dirs = {"C:\\Program Files\\Borland"};
  if (product_dirs.empty())
    dirs.push_back(kProductDir);
  else
    dirs.insert(dirs.end(), product_dirs.begin(), product_dirs.end());
  return TakeSnapshot(roots, dirs);
}

// What an install with "Automatic" is meant to leave: per installed IDE
// the package in "Known Packages", its folders at the end of the two path
// lists; with help, one line in each OpenHelp file and the .gid file
// deleted, the three Windows Help values, and one ":INCLUDE" line per IDE
// in qvn.cnt.
Snapshot ExpectedInstall(const Snapshot& before, const Product& product) {
  Snapshot s = before;
  const std::string cnt = product.HelpDir() + "\\qvn.cnt";
  for (const Ide& ide : InstalledIdes()) {
    SetString(s, ide.UserKey() + "\\Known Packages", product.LibDir() + "\\qvn.bpl", kDescription);
    AppendToList(s, ide.UserKey() + "\\Library", "Search Path", product.LibDir());
    AppendToList(s, ide.UserKey() + "\\Library", "Browsing Path", product.SourceDir());
    if (!product.HasHelp()) continue;
    EditFile(s, ide.HelpFile(".ohc"), "INCLUDE", ":Include qvn.toc");
    EditFile(s, ide.HelpFile(".ohi"), "INDEX", ":Index Quorvane Help =qvn.hlp");
    EditFile(s, ide.HelpFile(".ohl"), "", ":Link qvn.hlp", true);
    RemoveFile(s, ide.HelpFile(".gid"));
    EditFile(s, cnt, "TITLE", ":INCLUDE " + ide.help_base + ".ohl");
  }
  if (product.HasHelp())
    for (const char* name : {"qvn.hlp", "qvn.cnt", "qvn.toc"})
      SetString(s, kWindowsHelpKey, name, product.HelpDir());
  return s;
}

// What the uninstall is meant to leave: the machine as before the install,
// but for the .gid files (deleted again, Windows Help rebuilds them) and
// qvn.cnt, which keeps its ":INCLUDE" lines: it is the product's own file,
// and goes with the product.
Snapshot ExpectedUninstall(const Snapshot& before, const Snapshot& installed) {
  Snapshot s = before;
  for (const Ide& ide : InstalledIdes()) RemoveFile(s, ide.HelpFile(".gid"));
  const std::string cnt = std::string(kHelpDir) + "\\qvn.cnt";
  SetFile(s, cnt, FindFile(installed, cnt)->bytes);
  return s;
}

}  // namespace demo
