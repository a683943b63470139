// EditContentsFile on large help files against a plain copy of the same
// file, both over real files (PosixFileSystem: read whole, write to a
// temporary file, flush it to the disk, rename). The install inserts one
// line after an anchor near the end, so it reads, walks and writes the
// whole file as the copy does. Counters: file size and the peak heap that
// one operation adds, also as a multiple of the file size.
//
// BM_EditAgainstCopy times both in each round, one after the other (in
// turns which first), and gives the median of the rounds' own ratios
// (edit_x_copy), which the machine's other load moves less than the ratio
// of two medians taken apart, and the peak over the file (peak_x_file):
// the figures the edit is held to.
//
//   qvn_bench [--benchmark_filter=...]   (files go to $TMPDIR/qvn_bench)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/file_rewrite.h"
#include "heap_counter.h"
#include "help/contents_file.h"
#include "posix_file_system.h"
#include "testing/test_platform.h"

namespace qvn {
namespace {

const char kLine[] = ":Index Quorvane Help =qvn.hlp";

// The test locale's rules (ASCII and Latin-1 letters fold), compared in place
// as CompareStringA does: the test double upper-cases two copies for every
// comparison, which would time its allocations rather than the edit.
class BenchLocale : public TestLocale {
 public:
  int AnsiCompareText(const std::string& a, const std::string& b) override {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const int d = Fold(a[i]) - Fold(b[i]);
      if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  }

 private:
  static int Fold(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7) ? u - 0x20 : u;
  }
};

std::string Dir() {
  static const std::string dir = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / "qvn_bench";
    std::filesystem::create_directories(p);
    return p.string() + "/";
  }();
  return dir;
}

// A help index file of about 40 bytes a line; the only line holding the
// anchor "INDEX" is the fifth from the end.
const std::string& HelpFileBytes(size_t lines) {
  static std::map<size_t, std::string> files;
  std::string& bytes = files[lines];
  if (bytes.empty()) {
    bytes.reserve(lines * 40 + 64);
    char line[64];
    for (size_t i = 0; i < lines; ++i) {
      if (i + 5 == lines) {
        bytes += ":Index Other Help =other.hlp\r\n";
        continue;
      }
      std::snprintf(line, sizeof line, "2 Topic %07zu of the library=lib%04zu\r\n", i % 10000000,
                    i % 10000);
      bytes += line;
    }
  }
  return bytes;
}

void Store(PosixFileSystem& files, const std::string& path, const std::string& bytes) {
  TFileRewrite rewrite(files, path);
  rewrite.Write(bytes.data(), bytes.size());
  rewrite.Commit();
}

void Report(benchmark::State& state, size_t file_size, size_t peak) {
  state.counters["file_MB"] = file_size / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["peak_x_file"] = static_cast<double>(peak) / file_size;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_size));
}

void BM_CopyFile(benchmark::State& state) {
  PosixFileSystem files;
  const std::string& bytes = HelpFileBytes(state.range(0));
  const std::string source = Dir() + "copy_source.ohi", copy = Dir() + "copy.ohi";
  Store(files, source, bytes);
  size_t peak = 0;
  for (auto _ : state) {
    ResetHeapPeak();
    const size_t base = HeapInUse();
    {
      std::string read;
      files.ReadWholeFile(source, &read);
      Store(files, copy, read);
    }
    peak = std::max(peak, HeapPeak() - base);
  }
  Report(state, bytes.size(), peak);
}

// The real files under a platform of doubles otherwise, for an install.
struct InstallPlatform {
  InstallPlatform() { system.command_line = "qvnSetup.exe D5 C:\\Lib C:\\Help"; }
  PosixFileSystem files;
  MemoryRegistry registry;
  BenchLocale locale;
  TestSystem system;
  DebuggerWarnings warnings{system};
  FakeModuleLoader modules;
  Platform platform{registry, files, locale, system, system, system, system, warnings, modules};
};

void BM_EditContentsFile(benchmark::State& state) {
  InstallPlatform install;
  PosixFileSystem& files = install.files;
  Platform& platform = install.platform;
  const std::string& bytes = HelpFileBytes(state.range(0));
  const std::string path = Dir() + "delphi5.ohi";
  size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Store(files, path, bytes);  // the line absent again, the file on the disk
    ResetHeapPeak();
    const size_t base = HeapInUse();
    state.ResumeTiming();
    if (!EditContentsFile(platform, path, kLine, "INDEX")) state.SkipWithError("not changed");
    state.PauseTiming();
    peak = std::max(peak, HeapPeak() - base);
    state.ResumeTiming();
  }
  Report(state, bytes.size(), peak);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_EditAgainstCopy(benchmark::State& state) {
  InstallPlatform install;
  PosixFileSystem& files = install.files;
  Platform& platform = install.platform;
  const std::string& bytes = HelpFileBytes(state.range(0));
  const std::string path = Dir() + "paired.ohi";
  const auto ms = [](std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
  };
  std::vector<double> copies, edits, ratios;
  size_t peak = 0;
  for (auto _ : state) {
    Store(files, path, bytes);  // the line absent again, the file on the disk
    double copy_ms = 0, edit_ms = 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (copies.size() % 2 == 0)) {
        const auto t = std::chrono::steady_clock::now();
        {
          std::string read;  // freed within the time, as the edit frees its own
          files.ReadWholeFile(path, &read);
          Store(files, path, read);
        }
        copy_ms = ms(t);
      } else {
        ResetHeapPeak();
        const size_t base = HeapInUse();
        const auto t = std::chrono::steady_clock::now();
        if (!EditContentsFile(platform, path, kLine, "INDEX")) state.SkipWithError("not changed");
        edit_ms = ms(t);
        peak = std::max(peak, HeapPeak() - base);
      }
    }
    copies.push_back(copy_ms);
    edits.push_back(edit_ms);
    ratios.push_back(edit_ms / copy_ms);
  }
  state.counters["copy_ms"] = Median(copies);
  state.counters["edit_ms"] = Median(edits);
  state.counters["edit_x_copy"] = Median(ratios);
  state.counters["peak_x_file"] = static_cast<double>(peak) / bytes.size();
  state.counters["file_MB"] = bytes.size() / 1e6;
}

BENCHMARK(BM_CopyFile)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditContentsFile)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EditAgainstCopy)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace qvn

BENCHMARK_MAIN();
