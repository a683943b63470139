// Where a help file edit's time goes under Wine: the steps of
// EditContentsFile on one file, each timed on its own with the real Win32
// platform (the file is saved back unchanged).
//
//   qvn_edit_phases.exe FILE
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/string_list.h"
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
  const std::string path = argv[1];
  qvn::Win32Platform win32;
  qvn::Platform& p = win32.platform();
  // The least of five of each step, which is the least disturbed by the
  // other work on the machine.
  double read = 1e9, load = 1e9, index_of = 1e9, anchor_search = 1e9, save = 1e9;
  int count = 0, found = 0, k = 0;
  for (int round = 0; round < 5; ++round) {
    double t = Now();
    {
      std::string bytes;
      p.files.ReadWholeFile(path, &bytes);
      read = std::min(read, Now() - t);
    }
    t = Now();
    qvn::TStringList list;
    list.LoadFromFile(p.files, path);
    load = std::min(load, Now() - t);
    t = Now();
    found = list.IndexOf(p.locale, ":Index Quorvane Help =qvn.hlp");
    index_of = std::min(index_of, Now() - t);
    t = Now();
    const std::string anchor = p.locale.AnsiUpperCase("INDEX");
    k = list.Count();
    while (k > 0 && qvn::Pos(anchor, p.locale.AnsiUpperCase(list[k - 1])) == 0) --k;
    anchor_search = std::min(anchor_search, Now() - t);
    t = Now();
    list.SaveToFile(p.files, path);
    save = std::min(save, Now() - t);
    count = list.Count();
  }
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
      "%d lines, least of 5: read %.1f ms; load (read and split) %.1f; IndexOf %.1f (%d); "
      "anchor %.1f (line %d); save %.1f\n",
      count, read, load, index_of, found, anchor_search, k, save);
  return 0;
}
