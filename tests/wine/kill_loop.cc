// The real qvnSetup.exe killed at random moments under Wine, over help
// files of a million lines each: after each kill the same command runs
// again and must reach exactly the state of an uninterrupted run, and the
// uninstall after it that of an uninstall after an uninterrupted run. Right
// after each kill no help file may be torn: each holds one of the versions
// that an uninterrupted run goes through. Temporary files that a kill left
// are counted, and none may outlive the rerun.
//
//   qvn_kill_loop.exe KILLS [SEED]   (packages\ beside it)
//
// It kills the exe that ToolUnderTest names: the release that ships, where
// QVN_TOOL_EXE names it, as kill_loop.sh does.
//
// Not a CTest test (kill_loop.sh runs it in a throwaway prefix). The
// scenarios take turns: a fresh install, a repair (the same install again),
// an upgrade from another folder and an uninstall, each without and with
// VirtualStore copies of some of the IDEs' help files. Delphi 5's three
// help files are the large ones; C++Builder 5, small, comes after it. Each
// kill comes after a delay drawn evenly from the time an uninterrupted run
// of that scenario takes (from CreateProcess to its end; the fastest of
// three, measured first).
// The exit code is 0 when no rerun and no uninstall differed and no file
// was torn or left behind.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/windows.h"
#include "toolkit/debuggee.h"
#include "toolkit/files.h"
#include "toolkit/processes.h"
#include "toolkit/registry.h"
#include "toolkit/snapshot.h"

namespace {

using namespace qvn::toolkit;  // NOLINT: a program of the toolkit's own

const char kRoot[] = "C:\\qvnKill";
const char kD5[] = "Software\\Borland\\Delphi\\5.0";
const char kC5[] = "Software\\Borland\\C++Builder\\5.0";
const char kWinHelp[] = "Software\\Microsoft\\Windows\\Help";
const UINT kKilled = 0xDEAD;  // the exit code a kill gives; the tool's own is always 0
const int kLines = 1000000;

std::string Dir(const std::string& relative) { return std::string(kRoot) + "\\" + relative; }

std::string ExeDir() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string s(path, n);
  return s.substr(0, s.rfind('\\'));
}

// The user's VirtualStore folder for the machine's folders, as the tool
// finds it under Wine.
std::string Store() {
  char local[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", local, sizeof local);
  if (n == 0 || n >= sizeof local) throw std::runtime_error("no LOCALAPPDATA");
  return std::string(local) + "\\VirtualStore\\qvnKill";
}

// --- Time ----------------------------------------------------------------------

int64_t Now() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}
double Ms(int64_t ticks) {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  return 1000.0 * static_cast<double>(ticks) / static_cast<double>(f.QuadPart);
}

// --- The machine ---------------------------------------------------------------

// About 40 bytes a line, CR LF; the only line that holds the file's anchor
// is the fifth from the end, so that the whole file is read and written.
std::string LargeHelpFile(const char* anchor_line) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(kLines) * 40);
  char line[64];
  for (int i = 0; i < kLines; ++i) {
    if (i + 5 == kLines) {
      bytes += anchor_line;
      bytes += "\r\n";
      continue;
    }
    snprintf(line, sizeof line, "2 Topic %07d of the library=lib%04d\r\n", i, i % 10000);
    bytes += line;
  }
  return bytes;
}

struct LargeFiles {
  std::string ohc = LargeHelpFile(":Include other.toc");
  std::string ohi = LargeHelpFile(":Index Other Help =other.hlp");
  std::string ohl = LargeHelpFile(":Link other.hlp");
};

enum History { kNone, kInstalled, kOldInstalled };

struct Scenario {
  const char* what;
  History history;
  bool uninstall;
  bool store;
};

const Scenario kScenarios[] = {
    {"fresh install", kNone, false, false},
    {"repair", kInstalled, false, false},
    {"upgrade from another folder", kOldInstalled, false, false},
    {"uninstall", kInstalled, true, false},
    {"fresh install, VirtualStore copies", kNone, false, true},
    {"repair, VirtualStore copies", kInstalled, false, true},
    {"upgrade, VirtualStore copies", kOldInstalled, false, true},
    {"uninstall, VirtualStore copies", kInstalled, true, true},
};
const int kScenarioCount = sizeof kScenarios / sizeof kScenarios[0];

std::string Install(const std::string& product, const std::string& targets = "Automatic") {
  return targets + " " + Dir(product + "\\Lib") + " " + Dir(product + "\\Help");
}
std::string Command(const Scenario& s) { return s.uninstall ? "Automatic" : Install("Q"); }

// Runs the tool to its end; its time from CreateProcess on.
double RunTool(const std::string& args) {
  const std::string tool = ToolUnderTest();
  ChildProcess child(tool, "\"" + tool + "\" " + args);
  const int64_t start = Now();
  child.Resume();
  if (!child.Wait(kRunTimeoutMs)) throw std::runtime_error("the tool hangs: " + args);
  return Ms(Now() - start);
}

void PutIde(const char* key, const std::string& base, const std::string& root) {
  PutString(HKEY_CURRENT_USER, std::string(key) + "\\Known Packages", root + "\\Bin\\dclstd.bpl",
            "Standard Components");
  PutString(HKEY_CURRENT_USER, std::string(key) + "\\Library", "Search Path",
            "$(DELPHI)\\Lib;$(DELPHI)\\Bin");
  PutString(HKEY_CURRENT_USER, std::string(key) + "\\Library", "Browsing Path",
            "$(DELPHI)\\Source\\Vcl");
  PutString(HKEY_CURRENT_USER, std::string(key) + "\\Palette", "Standard", "TButton;TLabel");
  PutString(HKEY_LOCAL_MACHINE, key, "RootDir", root);
  PutString(HKEY_LOCAL_MACHINE, kWinHelp, base + ".hlp", root + "\\Help");
  WriteFile(root + "\\Help\\" + base + ".gid", "gid");
}

// What using the product leaves: its palette pages, and the indexes that
// Windows Help built again.
void UseProduct(bool store) {
  for (const char* key : {kD5, kC5})
    PutString(HKEY_CURRENT_USER, std::string(key) + "\\Palette", "Quorvane", "TQvnGrid");
  WriteFile(Dir("D5\\Help\\delphi5.gid"), "rebuilt");
  WriteFile(Dir("C5\\Help\\bcb5.gid"), "rebuilt");
  if (store) {
    WriteFile(Store() + "\\D5\\Help\\delphi5.gid", "rebuilt");
    WriteFile(Store() + "\\C5\\Help\\bcb5.gid", "rebuilt");
  }
}

void Clean() {
  DeleteKeyTree(HKEY_CURRENT_USER, "Software\\Borland");
  DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Borland");
  for (const char* name : {"qvn.hlp", "qvn.cnt", "qvn.toc", "delphi5.hlp", "bcb5.hlp"})
    DeleteValue(HKEY_LOCAL_MACHINE, kWinHelp, name);
  DeleteTree(kRoot);
  DeleteTree(Store());
}

void SetUp(const Scenario& s, const LargeFiles& large) {
  Clean();

  PutIde(kD5, "delphi5", Dir("D5"));
  WriteFile(Dir("D5\\Help\\delphi5.ohc"), large.ohc);
  WriteFile(Dir("D5\\Help\\delphi5.ohi"), large.ohi);
  WriteFile(Dir("D5\\Help\\delphi5.ohl"), large.ohl);
  PutIde(kC5, "bcb5", Dir("C5"));
  WriteFile(Dir("C5\\Help\\bcb5.ohc"), ":Title C++Builder 5\r\n:Include vcl.toc\r\n");
  WriteFile(Dir("C5\\Help\\bcb5.ohi"), ":Index VCL =vcl.hlp\r\n");
  WriteFile(Dir("C5\\Help\\bcb5.ohl"), ":Link vcl.hlp\r\n");
  for (const char* product : {"Q", "Old"}) {
    const std::string dir = Dir(product);
    WriteFile(dir + "\\Lib\\qvn.bpl", ReadFile(ExeDir() + "\\packages\\described.bpl"));
    MakeDirs(dir + "\\Source");
    WriteFile(dir + "\\Help\\qvn.cnt", ":Base qvn.hlp\r\n:Title Quorvane Help\r\n1 Quorvane\r\n");
  }
  if (s.store) {
    WriteFile(Store() + "\\D5\\Help\\delphi5.ohc", ":Include vcl.toc\r\n:Include user.toc\r\n");
    WriteFile(Store() + "\\D5\\Help\\delphi5.gid", "user's gid");
    WriteFile(Store() + "\\C5\\Help\\bcb5.ohl", ":Link vcl.hlp\r\n:Link user.hlp\r\n");
    WriteFile(Store() + "\\C5\\Help\\bcb5.gid", "user's gid");
  }
  if (s.history == kNone) return;
  RunTool(Install(s.history == kInstalled ? "Q" : "Old"));
  UseProduct(s.store);
}

// --- The state -----------------------------------------------------------------

struct FileState {
  DWORD attributes = 0;
  uint64_t size = 0, hash = 0;
  bool operator==(const FileState& o) const {
    return attributes == o.attributes && size == o.size && hash == o.hash;
  }
  bool operator<(const FileState& o) const {
    return attributes != o.attributes ? attributes < o.attributes
           : size != o.size           ? size < o.size
                                      : hash < o.hash;
  }
};

uint64_t Hash(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ull;
  return h;
}

// Every value below the keys the tool touches, and every file below the
// machine's folder and the user's copies of it, by content and attributes.
struct State {
  RegistrySnapshot user, machine, help;
  std::map<std::string, FileState> files;
  bool operator==(const State& o) const {
    return user == o.user && machine == o.machine && help == o.help && files == o.files;
  }
  bool operator!=(const State& o) const { return !(*this == o); }
};

void Walk(const std::string& folder, std::map<std::string, FileState>* files) {
  for (const WIN32_FIND_DATAA& data : ListFolder(folder)) {
    const std::string path = folder + "\\" + data.cFileName;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Walk(path, files);
      continue;
    }
    const std::string bytes = ReadFile(path);
    (*files)[path] = {data.dwFileAttributes, bytes.size(), Hash(bytes)};
  }
}

State Take() {
  State s;
  s.user = SnapshotKey(HKEY_CURRENT_USER, "Software\\Borland");
  s.machine = SnapshotKey(HKEY_LOCAL_MACHINE, "Software\\Borland");
  s.help = SnapshotKey(HKEY_LOCAL_MACHINE, kWinHelp);
  Walk(kRoot, &s.files);
  Walk(Store(), &s.files);
  return s;
}

std::vector<std::string> Lines(const State& s) {
  std::vector<std::string> lines = SnapshotLines("HKCU\\Software\\Borland", s.user);
  for (const auto& part : {SnapshotLines("HKLM\\Software\\Borland", s.machine),
                           SnapshotLines(std::string("HKLM\\") + kWinHelp, s.help)})
    lines.insert(lines.end(), part.begin(), part.end());
  for (const auto& [path, f] : s.files) {
    char line[96];
    snprintf(line, sizeof line, " attributes %lx, %llu bytes, hash %016llx",
             static_cast<unsigned long>(f.attributes), static_cast<unsigned long long>(f.size),
             static_cast<unsigned long long>(f.hash));
    lines.push_back(path + line);
  }
  return lines;
}

void PrintDifference(const char* what, const State& want, const State& got) {
  std::printf("    %s:\n", what);
  for (const std::string& line : LineChanges(Lines(want), Lines(got)))
    std::printf("      %s\n", line.c_str());
}

// What an uninterrupted run of a scenario goes through: the states after
// each of its IDEs (an "Automatic" run treats Delphi 5, then C++Builder 5;
// the others are not there), the end, and the uninstall after it.
struct Reference {
  double run_ms = 0;
  State done, uninstalled;
  // Every version that a file of the machine has on the way: a file that
  // after a kill has none of them is torn. A missing file is a version too.
  std::map<std::string, std::set<FileState>> versions;
  std::set<std::string> missing_on_the_way;  // files that are missing at some point
};

void AddVersions(const State& s, Reference* r) {
  for (const auto& [path, f] : s.files) r->versions[path].insert(f);
}

Reference Measure(const Scenario& s, const LargeFiles& large) {
  Reference r;
  std::vector<State> on_the_way;
  SetUp(s, large);
  on_the_way.push_back(Take());
  const std::string args = Command(s);
  RunTool(s.uninstall ? "D5" : Install("Q", "D5"));
  on_the_way.push_back(Take());
  RunTool(s.uninstall ? "C5" : Install("Q", "C5"));
  on_the_way.push_back(Take());
  // The time of a run: the fastest of three, so that few kills come after
  // the run's end.
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    SetUp(s, large);
    times.push_back(RunTool(args));
  }
  r.run_ms = *std::min_element(times.begin(), times.end());
  r.done = Take();
  RunTool("Automatic");
  r.uninstalled = Take();
  if (r.done.files != on_the_way.back().files)
    throw std::runtime_error(std::string(s.what) + ": the IDEs one by one end elsewhere");
  for (const State& state : on_the_way) AddVersions(state, &r);
  for (const auto& [path, kept] : r.versions)
    for (const State& state : on_the_way)
      if (!state.files.count(path)) r.missing_on_the_way.insert(path);
  return r;
}

// --- The loop ------------------------------------------------------------------

struct Tally {
  int kills = 0, ended_first = 0, runs = 0;
  int reruns_differ = 0, uninstalls_differ = 0, torn = 0, left_by_kill = 0, stray = 0;
  uint64_t largest_left = 0;
};

int Main(int argc, char** argv) {
  try {
    const int kills = argc > 1 ? std::atoi(argv[1]) : 100;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))
                                   : static_cast<unsigned>(std::time(nullptr));
    std::mt19937 random(seed);
    std::printf("kill loop: %d kills, seed %u, Delphi 5's help files %d lines each, killing %s\n",
                kills, seed, kLines, ToolUnderTest().c_str());
    const LargeFiles large;
    std::vector<Reference> references;
    for (const Scenario& s : kScenarios) {
      references.push_back(Measure(s, large));
      std::printf("  %-36s an uninterrupted run takes %.0f ms\n", s.what, references.back().run_ms);
    }
    Tally all;
    std::vector<Tally> by_scenario(kScenarioCount);
    for (int i = 0; i < kills; ++i) {
      const int which = i % kScenarioCount;
      const Scenario& s = kScenarios[which];
      const Reference& r = references[which];
      Tally& t = by_scenario[which];
      SetUp(s, large);
      // An even draw from the whole run.
      std::uniform_real_distribution<double> draw(0.0, r.run_ms);
      const double delay_ms = draw(random);
      bool killed;
      {
        const std::string tool = ToolUnderTest();
        ChildProcess child(tool, "\"" + tool + "\" " + Command(s));
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        const int64_t until =
            Now() + static_cast<int64_t>(delay_ms * static_cast<double>(f.QuadPart) / 1000.0);
        child.Resume();
        while (Now() < until) {
        }
        child.Kill(kKilled);
        killed = child.exit_code() == kKilled;
      }
      ++t.runs;
      if (killed)
        ++t.kills;
      else
        ++t.ended_first;

      const State after_kill = Take();
      int torn = 0, left = 0;
      for (const auto& [path, f] : after_kill.files) {
        const auto known = r.versions.find(path);
        if (known == r.versions.end()) {
          ++left;
          t.largest_left = std::max(t.largest_left, f.size);
        } else if (!known->second.count(f)) {
          ++torn;
          std::printf("    torn after a kill at %.1f ms: %s\n", delay_ms, path.c_str());
        }
      }
      for (const auto& [path, kept] : r.versions)
        if (!after_kill.files.count(path) && !r.missing_on_the_way.count(path)) {
          ++torn;
          std::printf("    lost after a kill at %.1f ms: %s\n", delay_ms, path.c_str());
        }
      t.torn += torn;
      t.left_by_kill += left;

      RunTool(Command(s));
      const State rerun = Take();
      for (const auto& [path, f] : rerun.files) t.stray += !r.done.files.count(path);
      if (rerun != r.done) {
        ++t.reruns_differ;
        std::printf("  %s, killed at %.1f ms: the rerun differs\n", s.what, delay_ms);
        PrintDifference("uninterrupted -> rerun", r.done, rerun);
      }
      RunTool("Automatic");
      const State uninstalled = Take();
      for (const auto& [path, f] : uninstalled.files) t.stray += !r.uninstalled.files.count(path);
      if (uninstalled != r.uninstalled) {
        ++t.uninstalls_differ;
        std::printf("  %s, killed at %.1f ms: the uninstall after the rerun differs\n", s.what,
                    delay_ms);
        PrintDifference("uninterrupted -> this", r.uninstalled, uninstalled);
      }
      t.runs += 2;
      if ((i + 1) % 10 == 0) std::printf("  %d of %d done\n", i + 1, kills);
      std::fflush(stdout);
    }

    std::printf("\n%-36s %5s %5s %6s %6s %6s %5s %6s %6s\n", "scenario", "runs", "kills", "ended",
                "rerun", "uninst", "torn", "left", "stray");
    std::printf("%-36s %5s %5s %6s %6s %6s %5s %6s %6s\n", "", "", "", "first", "differ", "differ",
                "", "by kill", "");
    for (int i = 0; i < kScenarioCount; ++i) {
      const Tally& t = by_scenario[i];
      std::printf("%-36s %5d %5d %6d %6d %6d %5d %6d %6d\n", kScenarios[i].what, t.runs, t.kills,
                  t.ended_first, t.reruns_differ, t.uninstalls_differ, t.torn, t.left_by_kill,
                  t.stray);
      all.runs += t.runs;
      all.kills += t.kills;
      all.ended_first += t.ended_first;
      all.reruns_differ += t.reruns_differ;
      all.uninstalls_differ += t.uninstalls_differ;
      all.torn += t.torn;
      all.left_by_kill += t.left_by_kill;
      all.stray += t.stray;
      all.largest_left = std::max(all.largest_left, t.largest_left);
    }
    std::printf("%-36s %5d %5d %6d %6d %6d %5d %6d %6d\n", "all", all.runs, all.kills,
                all.ended_first, all.reruns_differ, all.uninstalls_differ, all.torn,
                all.left_by_kill, all.stray);
    std::printf(
        "temporary files left by a kill: %d, the largest %llu bytes; "
        "left after the rerun or the uninstall: %d\n",
        all.left_by_kill, static_cast<unsigned long long>(all.largest_left), all.stray);

    // What a flush of both hives at the end of a run would cost here.
    std::vector<double> flush_user, flush_machine;
    for (int i = 0; i < 5; ++i) {
      RunTool(Install("Q"));
      int64_t start = Now();
      RegFlushKey(HKEY_CURRENT_USER);
      flush_user.push_back(Ms(Now() - start));
      start = Now();
      RegFlushKey(HKEY_LOCAL_MACHINE);
      flush_machine.push_back(Ms(Now() - start));
      RunTool("Automatic");
    }
    std::sort(flush_user.begin(), flush_user.end());
    std::sort(flush_machine.begin(), flush_machine.end());
    std::printf(
        "RegFlushKey after a run, median of 5: HKEY_CURRENT_USER %.3f ms, "
        "HKEY_LOCAL_MACHINE %.3f ms\n",
        flush_user[2], flush_machine[2]);
    Clean();
    return all.reruns_differ + all.uninstalls_differ + all.torn + all.stray == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kill loop: %s\n", e.what());
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }
