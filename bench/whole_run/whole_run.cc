// Whole-run figures, timed from inside Wine, each against its floor, the
// least that any program doing the job must do, all in one run of one
// wineserver with the runs of the tool and of its floors interleaved so that
// all see the same machine. Each figure is the median of many CreateProcess-
// to-exit times taken with QueryPerformanceCounter; each ratio is given as
// the ratio of the medians, as the median of each round's ratio (the runs
// of one round meet the same load), and as that of the least of each.
//
// - Help file edits: a "D5" install and uninstall whose index file (and in
//   the second case its contents and link files as well) holds 1,000,000
//   lines, the anchor near the end, against a program that reads each file
//   the run rewrites and writes it back the safe way (temporary file,
//   flush, rename), and nothing else. Also the peak working set of both
//   over that of an empty program, as a multiple of the large files' size.
// - Whole runs: an "Automatic" install and uninstall with all five IDEs
//   present and N foreign "Known Packages" values per IDE, against a program
//   that only lists the value names of the keys the run must search (the
//   five "Known Packages" keys, and on uninstall the five "Palette" keys),
//   one RegEnumValueA each. Beside them the start of an empty GUI program,
//   with and without user32.dll, which Wine makes costly to start.
//
//   qvn_whole_run.exe [ROUNDS [BEFORE.exe]]   (the programs and qvn.bpl beside it)
//
// With BEFORE.exe, an earlier build of the tool is timed in the same rounds.
// QVN_BENCH_SECTIONS=help or =runs in the environment runs one part alone.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/windows.h"
// After <windows.h>, which it needs.
#include <psapi.h>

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

// --- Help files of a million lines --------------------------------------

constexpr int kHelpLines = 1000000;
const char kHelpDir[] = "C:\\qvnBench\\delphi5\\Help";
const char* const kHelpExtensions[3] = {".ohc", ".ohi", ".ohl"};
// The tool's lines in the contents, index and link files.
const char* const kToolLines[3] = {":Include qvn.toc", ":Index Quorvane Help =qvn.hlp",
                                   ":Link qvn.hlp"};

std::string HelpPath(int file) {
  return std::string(kHelpDir) + "\\delphi5" + kHelpExtensions[file];
}

// About 40 bytes a line, CR LF; the only line that holds the file's anchor
// ("INCLUDE", "INDEX") is the fifth from the end. A link file has no anchor.
std::string LargeHelpFile(int file) {
  const char* const anchors[3] = {":Include other.toc", ":Index Other Help =other.hlp",
                                  ":Link other.hlp"};
  std::string bytes;
  bytes.reserve(static_cast<size_t>(kHelpLines) * 40);
  char line[64];
  for (int i = 0; i < kHelpLines; ++i) {
    if (i + 5 == kHelpLines) {
      bytes += anchors[file];
      bytes += "\r\n";
      continue;
    }
    snprintf(line, sizeof line, "2 Topic %07d of the library=lib%04d\r\n", i, i % 10000);
    bytes += line;
  }
  return bytes;
}

uint64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
    Fail("cannot find " + path);
  return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Delphi 5 alone, its help registered, its three help files large (or only
// the index file), and the product's contents file already naming the IDE's
// link file, so that every install rewrites the same three files and every
// uninstall the same three again.
void SetUpHelpMachine(bool three_large, uint64_t sizes[3]) {
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Borland");
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Borland");
  HKEY machine = Create(HKEY_LOCAL_MACHINE, kIdeKeys[1]);
  PutString(machine, "RootDir", Dir("delphi5"));
  RegCloseKey(machine);
  RegCloseKey(Create(HKEY_CURRENT_USER, std::string(kIdeKeys[1]) + "\\Known Packages"));
  RegCloseKey(Create(HKEY_CURRENT_USER, std::string(kIdeKeys[1]) + "\\Library"));
  HKEY help = Create(HKEY_LOCAL_MACHINE, kWinHelpKey);
  PutString(help, "delphi5.hlp", kHelpDir);
  RegCloseKey(help);
  MakeDirs(kHelpDir);
  for (int file = 0; file < 3; ++file) {
    std::string bytes;
    if (three_large || file == 1) {
      bytes = LargeHelpFile(file);
    } else {
      for (int i = 0; i < 40; ++i)
        bytes += std::string(file == 0 ? ":Include part" : ":Link part") + std::to_string(i) +
                 (file == 0 ? ".toc\r\n" : ".hlp\r\n");
    }
    WriteFile(HelpPath(file), bytes);
    sizes[file] = bytes.size();
  }
  MakeDirs(Dir("Quorvane\\Lib"));
  MakeDirs(Dir("Quorvane\\Help"));
  if (!CopyFileA((ExeDir() + "\\qvn.bpl").c_str(), Dir("Quorvane\\Lib\\qvn.bpl").c_str(), FALSE))
    Fail("cannot copy qvn.bpl");
  WriteFile(Dir("Quorvane\\Help\\qvn.cnt"),
            ":Base qvn.hlp\r\n:Title Quorvane Help\r\n:INCLUDE delphi5.ohl\r\n1 Quorvane\r\n");
}

// Checks that each of the three files holds the tool's line or not, by its
// size: the files are CR LF throughout, so a rewrite keeps every other byte.
void CheckHelpFiles(const uint64_t sizes[3], bool installed) {
  for (int file = 0; file < 3; ++file) {
    const uint64_t want = sizes[file] + (installed ? strlen(kToolLines[file]) + 2 : 0);
    if (FileSize(HelpPath(file)) != want)
      Fail(HelpPath(file) + ": not the size the " + (installed ? "install" : "uninstall") +
           " leaves");
  }
}

// --- Timing ------------------------------------------------------------------

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return double(to.QuadPart - from.QuadPart) / double(f.QuadPart);
}

PROCESS_INFORMATION Start(const std::string& program, const std::string& arguments, DWORD flags) {
  std::string line = "\"" + program + "\" " + arguments;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                      &si, &pi))
    Fail("cannot start " + program);
  return pi;
}

void Finish(const std::string& program, PROCESS_INFORMATION& pi) {
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (code != 0) Fail(program + " exited with " + std::to_string(code));
}

// Starts the program with this command line and waits for its end.
double TimeRun(const std::string& program, const std::string& arguments) {
  LARGE_INTEGER t0, t1;
  QueryPerformanceCounter(&t0);
  PROCESS_INFORMATION pi = Start(program, arguments, 0);
  WaitForSingleObject(pi.hProcess, INFINITE);
  QueryPerformanceCounter(&t1);
  Finish(program, pi);
  return Seconds(t0, t1);
}

// The peak working set of a run, in bytes: the highest that the system
// reports while the program runs, asked every millisecond until it ends.
// Wine can tell only while the process lives, but its figure is a
// high-water mark, so the last answer holds the run's peak but for its last
// moments, in which the tool only returns. The largest of three such runs,
// which are not timed.
double PeakWorkingSet(const std::string& program, const std::string& arguments) {
  double peak = 0;
  for (int run = 0; run < 3; ++run) {
    PROCESS_INFORMATION pi = Start(program, arguments, 0);
    do {
      PROCESS_MEMORY_COUNTERS counters = {};
      counters.cb = sizeof counters;
      if (K32GetProcessMemoryInfo(pi.hProcess, &counters, sizeof counters))
        peak = std::max(peak, double(counters.PeakWorkingSetSize));
    } while (WaitForSingleObject(pi.hProcess, 1) == WAIT_TIMEOUT);
    Finish(program, pi);
  }
  if (peak == 0) Fail("no memory figures for " + program);
  return peak;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Programs {
  std::string tool, before, empty, user32, enumerate, rewrite, work;
};

Programs FindPrograms(const char* before) {
  const std::string dir = ExeDir();
  // An earlier build named without a folder lies beside the timer.
  std::string earlier = before ? before : "";
  if (!earlier.empty() && earlier.find_first_of("\\:") == std::string::npos)
    earlier = dir + "\\" + earlier;
  return {dir + "\\qvnSetup.exe",           earlier,
          dir + "\\qvn_empty_gui.exe",      dir + "\\qvn_empty_user32.exe",
          dir + "\\qvn_enumerate_only.exe", dir + "\\qvn_rewrite_only.exe",
          dir + "\\qvn_work_floor.exe"};
}

// Medians of one kind of run, the tool and its floor.
struct Pair {
  std::vector<double> floor, tool, before;
  // The floor's run in the same round as each of the tool's, where it is
  // not floor itself (the help files' floor is one sample for two edits).
  std::vector<double> round_floor;
  double Ratio() const { return Median(tool) / Median(floor); }
  // The median of each round's tool / floor: the two runs of a round meet
  // the machine in the same state, which the machine's noise moves less
  // than the ratio of the medians when the load comes and goes.
  double RoundRatio() const {
    const std::vector<double>& paired = round_floor.empty() ? floor : round_floor;
    std::vector<double> ratios;
    for (size_t i = 0; i < tool.size() && i < paired.size(); ++i)
      ratios.push_back(tool[i] / paired[i]);
    return ratios.empty() ? 0 : Median(ratios);
  }
  // The least of each, the run least disturbed by the machine's other work.
  double LeastRatio() const {
    return *std::min_element(tool.begin(), tool.end()) /
           *std::min_element(floor.begin(), floor.end());
  }
  double BeforeRatio() const { return before.empty() ? 0 : Median(before) / Median(floor); }
};

const char kInstallArgs[] = "Automatic C:\\qvnBench\\Quorvane\\Lib C:\\qvnBench\\Quorvane\\Help";
const char kHelpInstallArgs[] = "D5 C:\\qvnBench\\Quorvane\\Lib C:\\qvnBench\\Quorvane\\Help";

struct HelpFigures {
  bool three_large;
  uint64_t large_bytes;  // the large files together
  uint64_t file_bytes;   // one large file, which is all an edit holds at a time
  Pair install, uninstall;
  double empty_peak, floor_peak, tool_peak;  // bytes
};

HelpFigures MeasureHelp(const Programs& p, bool three_large, int rounds) {
  HelpFigures f{three_large, 0, 0, {}, {}, 0, 0, 0};
  uint64_t sizes[3];
  SetUpHelpMachine(three_large, sizes);
  f.large_bytes = three_large ? sizes[0] + sizes[1] + sizes[2] : sizes[1];
  f.file_bytes = sizes[1];
  const std::string files = HelpPath(0) + " " + HelpPath(1) + " " + HelpPath(2);
  auto install = [&](const std::string& tool, std::vector<double>* times) {
    const double t = TimeRun(tool, kHelpInstallArgs);
    CheckHelpFiles(sizes, true);
    if (times) times->push_back(t);
  };
  auto uninstall = [&](const std::string& tool, std::vector<double>* times) {
    const double t = TimeRun(tool, "D5");
    CheckHelpFiles(sizes, false);
    if (times) times->push_back(t);
  };
  install(p.tool, nullptr);  // warm-up: the first runs load files into the caches
  uninstall(p.tool, nullptr);
  TimeRun(p.rewrite, files);
  // The floor's work is the same before an install and before an
  // uninstall (it rewrites the same three files), so both its slots in a
  // round are one sample, which each edit is measured against: a floor run
  // that happened to come after a quicker run counts for both.
  std::vector<double> floor;
  for (int i = 0; i < rounds; ++i) {
    floor.push_back(TimeRun(p.rewrite, files));
    f.install.round_floor.push_back(floor.back());
    install(p.tool, &f.install.tool);
    floor.push_back(TimeRun(p.rewrite, files));
    f.uninstall.round_floor.push_back(floor.back());
    uninstall(p.tool, &f.uninstall.tool);
    if (!p.before.empty()) {
      install(p.before, &f.install.before);
      uninstall(p.before, &f.uninstall.before);
    }
  }
  f.install.floor = f.uninstall.floor = floor;
  f.empty_peak = PeakWorkingSet(p.empty, "");
  f.floor_peak = PeakWorkingSet(p.rewrite, files);
  // Installs first: they find the line absent and edit, the later ones find it.
  f.tool_peak = PeakWorkingSet(p.tool, kHelpInstallArgs);
  f.tool_peak = std::max(f.tool_peak, PeakWorkingSet(p.tool, "D5"));
  CheckHelpFiles(sizes, false);
  return f;
}

struct RunFigures {
  int values;
  std::vector<double> empty, user32;
  Pair install, uninstall;            // against the listing floor
  Pair work_install, work_uninstall;  // against the work floor
};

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

RunFigures MeasureRuns(const Programs& p, int n, int rounds) {
  SetUpMachine(n);
  auto install = [&](const std::string& tool, std::vector<double>* times) {
    const double t = TimeRun(tool, kInstallArgs);
    CheckState(n, true);
    if (times) times->push_back(t);
  };
  auto uninstall = [&](const std::string& tool, std::vector<double>* times) {
    const double t = TimeRun(tool, "Automatic");
    CheckState(n, false);
    if (times) times->push_back(t);
  };
  for (int i = 0; i < 2; ++i) {  // warm-up
    TimeRun(p.empty, "");
    TimeRun(p.enumerate, "");
    TimeRun(p.work, "");
    TimeRun(p.work, "uninstall");
    install(p.tool, nullptr);
    uninstall(p.tool, nullptr);
  }
  RunFigures f{n, {}, {}, {}, {}, {}, {}};
  for (int i = 0; i < rounds; ++i) {
    f.empty.push_back(TimeRun(p.empty, ""));
    // The work floor's install and uninstall, back to back, leave the
    // machine as they found it: each meets what the tool's run of the same
    // kind meets.
    f.work_install.floor.push_back(TimeRun(p.work, ""));
    f.work_uninstall.floor.push_back(TimeRun(p.work, "uninstall"));
    CheckState(n, false);
    f.install.floor.push_back(TimeRun(p.enumerate, ""));
    install(p.tool, &f.install.tool);
    f.user32.push_back(TimeRun(p.user32, ""));
    f.uninstall.floor.push_back(TimeRun(p.enumerate, "uninstall"));
    uninstall(p.tool, &f.uninstall.tool);
    // The earlier build's install and uninstall after the tool's pair, so
    // that each meets what the tool's run of the same kind met: an install
    // right after the tool's would find everything in place.
    if (!p.before.empty()) {
      install(p.before, &f.install.before);
      uninstall(p.before, &f.uninstall.before);
    }
  }
  f.work_install.tool = f.install.tool;
  f.work_install.before = f.install.before;
  f.work_uninstall.tool = f.uninstall.tool;
  f.work_uninstall.before = f.uninstall.before;
  return f;
}

// One run of each program, for counting its wineserver requests in the
// server's trace: each run's main thread is named in an event made just
// before it resumes, "qvncount:LABEL:TID" (TID in the trace's hex), and
// the run's end in one named "qvncount:end".
void Mark(const std::string& name) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  if (event) CloseHandle(event);
}

void CountedRun(const std::string& label, const std::string& program,
                const std::string& arguments) {
  PROCESS_INFORMATION pi = Start(program, arguments, CREATE_SUSPENDED);
  char tid[16];
  snprintf(tid, sizeof tid, "%04lx", static_cast<unsigned long>(pi.dwThreadId));
  Mark("qvncount:" + label + ":" + tid);
  ResumeThread(pi.hThread);
  Finish(program, pi);
  Mark("qvncount:end");
}

void RunsToCount(const Programs& p, int n) {
  SetUpMachine(n);
  TimeRun(p.tool, kInstallArgs);  // warm-up
  TimeRun(p.tool, "Automatic");
  CountedRun("work-floor-install", p.work, "");
  CountedRun("work-floor-uninstall", p.work, "uninstall");
  CheckState(n, false);
  CountedRun("tool-install", p.tool, kInstallArgs);
  CheckState(n, true);
  CountedRun("tool-uninstall", p.tool, "Automatic");
  CheckState(n, false);
  SetUpMachine(0);
}

double Ms(const std::vector<double>& v) { return v.empty() ? 0 : Median(v) * 1e3; }

void PrintPair(const char* what, const Pair& pair) {
  printf("  %-10s floor %8.1f  tool %8.1f  x%.2f (by round x%.2f, least x%.2f)", what,
         Ms(pair.floor), Ms(pair.tool), pair.Ratio(), pair.RoundRatio(), pair.LeastRatio());
  if (!pair.before.empty()) printf("   before %8.1f  x%.2f", Ms(pair.before), pair.BeforeRatio());
  printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[1], "count") == 0) {
    try {
      RunsToCount(FindPrograms(nullptr), atoi(argv[2]));
      return 0;
    } catch (const std::exception& e) {
      fprintf(stderr, "whole_run: %s\n", e.what());
      return 1;
    }
  }
  const int rounds = argc > 1 ? atoi(argv[1]) : 15;
  const Programs programs = FindPrograms(argc > 2 ? argv[2] : nullptr);
  try {
    printf("under Wine, medians of %d runs each, ms; ratios over the floor%s\n", rounds,
           programs.before.empty() ? "" : "; \"before\" is the earlier build");
    const char* sections = getenv("QVN_BENCH_SECTIONS");
    const std::string only = sections ? sections : "";
    printf("\nhelp file edits, D5, %d lines a large file, floor: read and rewrite the files\n",
           kHelpLines);
    std::vector<HelpFigures> help;
    for (bool three : {false, true}) {
      if (only == "runs") break;
      help.push_back(MeasureHelp(programs, three, rounds));
      const HelpFigures& f = help.back();
      printf("%s large (%.1f MB):\n", three ? "three files" : "one file", f.large_bytes / 1e6);
      PrintPair("install", f.install);
      PrintPair("uninstall", f.uninstall);
      printf(
          "  peak working set over the empty program's: floor %.1f MB (x%.2f one file), "
          "tool %.1f MB (x%.2f)\n",
          (f.floor_peak - f.empty_peak) / 1e6, (f.floor_peak - f.empty_peak) / f.file_bytes,
          (f.tool_peak - f.empty_peak) / 1e6, (f.tool_peak - f.empty_peak) / f.file_bytes);
      fflush(stdout);
    }

    std::vector<RunFigures> all;
    printf("\nwhole runs, Automatic, five IDEs, N foreign values each; floor: list the keys\n");
    for (int n : {100, 1000, 10000}) {
      if (only == "help") break;
      all.push_back(MeasureRuns(programs, n, rounds));
      const RunFigures& f = all.back();
      printf("N = %d: empty %.1f, empty + user32 %.1f\n", n, Ms(f.empty), Ms(f.user32));
      printf(" against the listing floor:\n");
      PrintPair("install", f.install);
      PrintPair("uninstall", f.uninstall);
      printf(" against the work floor:\n");
      PrintPair("install", f.work_install);
      PrintPair("uninstall", f.work_uninstall);
      fflush(stdout);
    }
    if (!all.empty()) {
      const RunFigures &lo = all.front(), &hi = all.back();
      printf("growth 100 -> 10000 foreign values: install x%.1f, uninstall x%.1f (whole runs)\n",
             Ms(hi.install.tool) / Ms(lo.install.tool),
             Ms(hi.uninstall.tool) / Ms(lo.uninstall.tool));
      SetUpMachine(0);
    }
    // The figures the help edit is held to, by round, with their goals; the
    // requests follow from the script.
    printf("\nthe figures, by round (goal):\n");
    for (const HelpFigures& f : help)
      printf("  %s, install / uninstall: x%.2f / x%.2f (<= 1.10)\n",
             f.three_large ? "three 40 MB files" : "one 40 MB index file", f.install.RoundRatio(),
             f.uninstall.RoundRatio());
    if (!help.empty())
      printf("  peak working set over the file: x%.2f (<= 1.05)\n",
             (help.front().tool_peak - help.front().empty_peak) / help.front().file_bytes);
    for (const RunFigures& f : all)
      if (f.values == 1000)
        printf("  whole runs, N = 1000, against the work floor: install x%.2f, uninstall x%.2f\n",
               f.work_install.RoundRatio(), f.work_uninstall.RoundRatio());
    return 0;
  } catch (const std::exception& e) {
    fprintf(stderr, "whole_run: %s\n", e.what());
    return 1;
  }
}
