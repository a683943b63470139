// Where a help file edit's time goes under Wine: the steps of
// EditContentsFile on one file, each timed on its own with the real Win32
// platform (the edited file, with the line inserted after the anchor as an
// install does, is written beside it, as FILE.edited, over the one the round
// before wrote, and deleted at the end).
//
//   qvn_edit_phases.exe FILE
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "base/file_rewrite.h"
#include "base/help_text.h"
#include "base/text.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace {

double Now() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return double(t.QuadPart) / double(f.QuadPart) * 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string path = argv[1], edited = path + ".edited";
  qvn::Win32Platform win32;
  qvn::Platform& p = win32.platform();
  // The least of five of each step, which is the least disturbed by the
  // other work on the machine.
  const std::string kLine = ":Index Quorvane Help =qvn.hlp";
  double read = 1e9, find = 1e9, anchor_search = 1e9, write = 1e9;
  size_t size = 0, at = 0;
  bool found = false;
  for (int round = 0; round < 5; ++round) {
    double t = Now();
    const std::unique_ptr<qvn::FileView> view = qvn::ReadHelpText(p.files, path);
    read = std::min(read, Now() - t);
    size = view->bytes().size();
    qvn::HelpText text(view->bytes());
    t = Now();
    qvn::TextLine line;
    found = text.FindLine(p.locale, kLine, &line) || text.HoldsNul();
    find = std::min(find, Now() - t);
    t = Now();
    at = text.AfterLastLineHolding(p.locale, p.locale.AnsiUpperCase("INDEX"));
    anchor_search = std::min(anchor_search, Now() - t);
    t = Now();
    {
      qvn::TFileRewrite rewrite(p.files, edited);
      text.WriteLines(rewrite, 0, at);
      rewrite.Write(kLine.data(), kLine.size());
      rewrite.Write("\r\n", 2);
      text.WriteLines(rewrite, at, text.TextEnd());
      rewrite.Commit();
    }
    write = std::min(write, Now() - t);
  }
  p.files.DeleteFile(edited);
  // The upper-casing of a "Known Packages" value name, which a run makes
  // for every value of the five IDEs.
  double upper = 1e9;
  for (int round = 0; round < 5; ++round) {
    const double t = Now();
    size_t total = 0;
    for (int i = 0; i < 5000; ++i)
      total += p.locale.AnsiUpperCase("C:\\qvnBench\\delphi5\\Bin\\dclforeign00042.bpl").size();
    upper = std::min(upper, Now() - t);
    if (total == 0) return 1;
  }
  printf("5000 value names upper-cased: %.1f ms\n", upper);
  // A language module beside the package that is not there, as a run tries
  // two for each IDE.
  double missing = 1e9;
  for (int round = 0; round < 5; ++round) {
    const double t = Now();
    for (int i = 0; i < 10; ++i) {
      qvn::Win32Error error = 0;
      if (p.modules.LoadAsDataFile("C:\\nowhere\\qvn.ENU", &error)) return 1;
    }
    missing = std::min(missing, Now() - t);
  }
  printf("10 missing language modules tried: %.1f ms\n", missing);
  printf(
      "%zu bytes, least of 5: read %.1f ms; the walk for the line and the NUL %.1f (found: %d); "
      "anchor %.1f (insert at byte %zu); write %.1f\n",
      size, read, find, found ? 1 : 0, anchor_search, at, write);
  return 0;
}
