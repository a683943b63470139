#!/usr/bin/env bash
# tests/wine/kill_loop.sh [KILLS [SEED]]: kills the real qvnSetup.exe at
# random moments under Wine, runs the same command again, and compares (see
# kill_loop.cc). Builds the mingw preset's kill loop into build/mingw, boots
# a throwaway prefix there, and stops that prefix's wineserver, and no
# other, on every path. Not part of scripts/test: it takes minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target qvn_kill_loop -j "$(nproc)"
prefix=$PWD/build/mingw/killprefix
trap 'scripts/wine-prefix stop "$prefix"' EXIT
scripts/wine-prefix boot "$prefix"
WINEPREFIX=$prefix scripts/wine-run build/mingw/bin/qvn_kill_loop.exe "${1:-100}" ${2:+"$2"}
