#!/usr/bin/env bash
# tests/wine/kill_loop.sh [KILLS [SEED]]: kills the real qvnSetup.exe at
# random moments under Wine, runs the same command again, and compares (see
# kill_loop.cc). The exe it kills is the release that ships,
# dist/qvnSetup.exe, which it makes first (scripts/package), as the other
# Wine suites start it (QVN_TOOL_EXE). Builds the mingw preset's kill loop
# into build/mingw, boots a throwaway prefix there, and stops that prefix's
# wineserver, and no other, on every path. Not part of scripts/test: it
# takes minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/package >/dev/null
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target qvn_kill_loop -j "$(nproc)"
prefix=$PWD/build/mingw/killprefix
trap 'scripts/wine-prefix stop "$prefix"' EXIT
scripts/wine-prefix boot "$prefix"
# As Wine's drive Z: (the Unix root) names it.
shipped="Z:$(printf '%s' "$PWD/dist/qvnSetup.exe" | tr / '\\')"
QVN_TOOL_EXE=$shipped WINEPREFIX=$prefix \
  scripts/wine-run build/mingw/bin/qvn_kill_loop.exe "${1:-100}" ${2:+"$2"}
