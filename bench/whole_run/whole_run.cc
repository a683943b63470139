// Whole-run figures, timed from inside Wine: an "Automatic" install and
// uninstall with all five IDEs present and N foreign "Known Packages" values
// per IDE, against the start of an empty GUI program, all in one run of one
// wineserver. Each figure is the median of many CreateProcess-to-exit times
// taken with QueryPerformanceCounter, the runs of the tool and of the empty
// program interleaved so that all see the same machine. Two more programs
// tell where the tool's time goes: the empty program importing user32.dll,
// which the tool needs and whose start-up Wine makes costly, and one that
// only lists the "Known Packages" value names of the five IDEs, the least
// that any run must do.
//
//   qvn_whole_run.exe [ROUNDS]   (the programs and qvn.bpl beside it)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/windows.h"
#include "toolkit/files.h"
#include "toolkit/registry.h"

namespace {

using qvn::toolkit::MakeDirs;
using qvn::toolkit::WriteFile;

size_t ValueCount(HKEY root, const std::string& key) {
  return qvn::toolkit::ValueNames(root, key).size();
}

const char kRoot[] = "C:\\qvnBench";
const char* const kIdeKeys[5] = {"Software\\Borland\\Delphi\\4.0", "Software\\Borland\\Delphi\\5.0",
                                 "Software\\Borland\\Delphi\\6.0",
                                 "Software\\Borland\\C++Builder\\4.0",
                                 "Software\\Borland\\C++Builder\\5.0"};
const char* const kHelpBases[5] = {"delphi4", "delphi5", "delphi6", "bcb4", "bcb5"};
const char kWinHelpKey[] = "Software\\Microsoft\\Windows\\Help";

void Fail(const std::string& what) { throw std::runtime_error(what); }

std::string Dir(const std::string& relative) { return std::string(kRoot) + "\\" + relative; }

std::string ExeDir() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  return s.substr(0, s.rfind('\\'));
}

// --- Registry set-up over one open key per IDE, fast for many values --------

HKEY Create(HKEY root, const std::string& key) {
  HKEY h;
  if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
      ERROR_SUCCESS)
    Fail("cannot create key " + key);
  return h;
}

void PutString(HKEY key, const std::string& name, const std::string& text) {
  if (RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1)) != ERROR_SUCCESS)
    Fail("cannot set value " + name);
}

// --- The machine the tool meets ----------------------------------------------

// Five IDEs, each with n foreign packages, library paths, a palette, and its
// help registered with Windows Help and present on the disk.
void SetUpMachine(int n) {
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Borland");
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Borland");
  HKEY help = Create(HKEY_LOCAL_MACHINE, kWinHelpKey);
  for (int ide = 0; ide < 5; ++ide) {
    const std::string base = kHelpBases[ide];
    const std::string ide_dir = Dir(base);
    HKEY machine = Create(HKEY_LOCAL_MACHINE, kIdeKeys[ide]);
    PutString(machine, "RootDir", ide_dir);
    RegCloseKey(machine);

    HKEY known = Create(HKEY_CURRENT_USER, std::string(kIdeKeys[ide]) + "\\Known Packages");
    char name[MAX_PATH], description[64];
    for (int i = 0; i < n; ++i) {
      snprintf(name, sizeof name, "%s\\Bin\\dclforeign%05d.bpl", ide_dir.c_str(), i);
      snprintf(description, sizeof description, "Foreign Components %d", i);
      PutString(known, name, description);
    }
    RegCloseKey(known);
    HKEY library = Create(HKEY_CURRENT_USER, std::string(kIdeKeys[ide]) + "\\Library");
    PutString(library, "Search Path", "$(DELPHI)\\Lib;$(DELPHI)\\Bin;$(DELPHI)\\Imports");
    PutString(library, "Browsing Path", "$(DELPHI)\\Source\\VCL;$(DELPHI)\\Source\\Rtl\\Common");
    RegCloseKey(library);
    HKEY palette = Create(HKEY_CURRENT_USER, std::string(kIdeKeys[ide]) + "\\Palette");
    PutString(palette, "Standard", "TFrames.TMainMenu.TPopupMenu.TLabel.TEdit");
    PutString(palette, "Additional", "TBitBtn.TSpeedButton.TMaskEdit");
    PutString(palette, "Quorvane", "TQvnGrid.TQvnChart");
    RegCloseKey(palette);

    const std::string help_dir = ide_dir + "\\Help";
    MakeDirs(help_dir);
    PutString(help, base + ".hlp", help_dir);
    std::string contents = ":Base " + base + ".hlp\r\n:Title " + base + " Help\r\n";
    std::string index, links;
    for (int i = 0; i < 40; ++i) {
      contents += ":Include part" + std::to_string(i) + ".toc\r\n";
      index += ":Index Part " + std::to_string(i) + " =part" + std::to_string(i) + ".hlp\r\n";
      links += ":Link part" + std::to_string(i) + ".hlp\r\n";
    }
    const std::string hb = help_dir + "\\" + base;
    if (ide == 0) {
      WriteFile(hb + ".cnt", contents + index);
      WriteFile(hb + ".cfg", links);
    } else {
      WriteFile(hb + ".ohc", contents);
      WriteFile(hb + ".ohi", index);
      WriteFile(hb + ".ohl", links);
    }
  }
  RegCloseKey(help);

  MakeDirs(Dir("Quorvane\\Lib"));
  MakeDirs(Dir("Quorvane\\Source"));
  MakeDirs(Dir("Quorvane\\Help"));
  if (!CopyFileA((ExeDir() + "\\qvn.bpl").c_str(), Dir("Quorvane\\Lib\\qvn.bpl").c_str(), FALSE))
    Fail("cannot copy qvn.bpl");
  WriteFile(Dir("Quorvane\\Help\\qvn.cnt"),
            ":Base qvn.hlp\r\n:Title Quorvane Help\r\n1 Quorvane\r\n2 Overview=Overview\r\n");
}

// --- Timing ------------------------------------------------------------------

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return double(to.QuadPart - from.QuadPart) / double(f.QuadPart);
}

// Starts the program with this command line and waits for its end.
double TimeRun(const std::string& program, const std::string& arguments) {
  std::string line = "\"" + program + "\" " + arguments;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  LARGE_INTEGER t0, t1;
  QueryPerformanceCounter(&t0);
  if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    Fail("cannot start " + program);
  WaitForSingleObject(pi.hProcess, INFINITE);
  QueryPerformanceCounter(&t1);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (code != 0) Fail(program + " exited with " + std::to_string(code));
  return Seconds(t0, t1);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Figures {
  int values;
  double empty, user32, enumerate, install, uninstall;  // medians, seconds
};

const char kInstallArgs[] = "Automatic C:\\qvnBench\\Quorvane\\Lib C:\\qvnBench\\Quorvane\\Help";

// Checks that the tool did its whole job, so that the figures time real work.
void CheckState(int n, bool installed) {
  for (int ide = 0; ide < 5; ++ide) {
    size_t want = static_cast<size_t>(n + (installed ? 1 : 0));
    size_t got = ValueCount(HKEY_CURRENT_USER, std::string(kIdeKeys[ide]) + "\\Known Packages");
    if (got != want)
      Fail(std::string(kIdeKeys[ide]) + ": " + std::to_string(got) + " Known Packages values, " +
           std::to_string(want) + " expected");
  }
  if ((ValueCount(HKEY_LOCAL_MACHINE, kWinHelpKey) >= 8) != installed)
    Fail("Windows Help registration not as expected");
}

Figures Measure(int n, int rounds) {
  SetUpMachine(n);
  const std::string dir = ExeDir();
  const std::string tool = dir + "\\qvnSetup.exe", empty = dir + "\\qvn_empty_gui.exe";
  const std::string user32 = dir + "\\qvn_empty_user32.exe";
  const std::string enumerate = dir + "\\qvn_enumerate_only.exe";
  // Warm-up: the first runs load files into the caches.
  for (int i = 0; i < 2; ++i) {
    TimeRun(empty, "");
    TimeRun(tool, kInstallArgs);
    CheckState(n, true);
    TimeRun(tool, "Automatic");
    CheckState(n, false);
  }
  std::vector<double> e, u, l, in, un;
  for (int i = 0; i < rounds; ++i) {
    e.push_back(TimeRun(empty, ""));
    in.push_back(TimeRun(tool, kInstallArgs));
    u.push_back(TimeRun(user32, ""));
    l.push_back(TimeRun(enumerate, ""));
    e.push_back(TimeRun(empty, ""));
    un.push_back(TimeRun(tool, "Automatic"));
  }
  CheckState(n, false);
  return {n, Median(e), Median(u), Median(l), Median(in), Median(un)};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 15;
  try {
    std::vector<Figures> all;
    for (int n : {100, 1000, 10000}) all.push_back(Measure(n, rounds));
    printf("whole runs under Wine, medians of %d runs each, ms; N foreign values in each IDE\n",
           rounds);
    printf("%6s %7s %7s %9s %8s %9s %9s %11s\n", "N", "empty", "+user32", "enumerate", "install",
           "uninstall", "install+", "uninstall+");
    for (const Figures& f : all)
      printf("%6d %7.1f %7.1f %9.1f %8.1f %9.1f %8.0f%% %10.0f%%\n", f.values, f.empty * 1e3,
             f.user32 * 1e3, f.enumerate * 1e3, f.install * 1e3, f.uninstall * 1e3,
             (f.install / f.empty - 1) * 100, (f.uninstall / f.empty - 1) * 100);
    const Figures &lo = all.front(), &hi = all.back();
    printf("growth 100 -> 10000 foreign values: install x%.1f, uninstall x%.1f (whole runs)\n",
           hi.install / lo.install, hi.uninstall / lo.uninstall);
    printf(
        "the tool's own time (run minus empty program): install %.0f -> %.0f ms (x%.1f), "
        "uninstall %.0f -> %.0f ms (x%.1f)\n",
        (lo.install - lo.empty) * 1e3, (hi.install - hi.empty) * 1e3,
        (hi.install - hi.empty) / (lo.install - lo.empty), (lo.uninstall - lo.empty) * 1e3,
        (hi.uninstall - hi.empty) * 1e3, (hi.uninstall - hi.empty) / (lo.uninstall - lo.empty));
    SetUpMachine(0);
    return 0;
  } catch (const std::exception& e) {
    fprintf(stderr, "whole_run: %s\n", e.what());
    return 1;
  }
}
