#!/usr/bin/env bash
# bench/whole_run.sh [ROUNDS [BEFORE_EXE]]: prints the figures under Wine,
# each against its floor. Builds the Windows preset with the benchmarks into
# build/bench-mingw, boots a throwaway Wine prefix there, and runs
# bench/whole_run/whole_run.cc's timer inside it; the prefix's wineserver is
# stopped on every path. BEFORE_EXE, an earlier build of qvnSetup.exe, is
# timed in the same rounds. Then the wineserver requests of one run of the
# tool and of its work floor, counted by kind (bench/whole_run/count_requests.awk).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/bench-mingw
cmake --preset mingw -B "$build" -DQVN_BUILD_BENCH=ON -DQVN_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target qvn_whole_run -j 2
before=()
if [ -n "${2:-}" ]; then
  cp "$2" "$build/bin/qvnSetup_before.exe"
  before=(qvnSetup_before.exe)
fi
prefix=$PWD/$build/wineprefix
trap 'scripts/wine-prefix stop "$prefix"' EXIT
scripts/wine-prefix boot "$prefix"
WINEPREFIX=$prefix scripts/wine-run "$build/bin/qvn_whole_run.exe" "${1:-15}" "${before[@]}"
# The wineserver requests of one run of each, at N = 1,000, from the
# server's own trace (+server), which only a server started with it writes:
# this prefix's server is started afresh for it. The count does not move
# with the machine's load.
if [ "${QVN_BENCH_SECTIONS:-}" != help ]; then
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
  trace=$build/server-trace.log
  WINEPREFIX=$prefix WINEDEBUG=+server scripts/wine-run "$build/bin/qvn_whole_run.exe" count 1000 \
    2>"$trace"
  echo
  echo "wineserver requests of one run, Automatic, N = 1000, by kind:"
  awk -f bench/whole_run/count_requests.awk "$trace"
  rm -f "$trace"
fi
