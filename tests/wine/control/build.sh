#!/usr/bin/env bash
# build.sh SOURCE_TREE COMMIT OUT_EXE: builds qvnSetup.exe as it was at
# COMMIT, for the tests that run the build before a change beside the
# current one as a control (a race the old build loses at least once and
# the new one never). The commit must be in the checkout's history.
set -euo pipefail
tree=${1:?usage: build.sh SOURCE_TREE COMMIT OUT_EXE}
commit=${2:?usage: build.sh SOURCE_TREE COMMIT OUT_EXE}
out=${3:?usage: build.sh SOURCE_TREE COMMIT OUT_EXE}
work=$(dirname "$out")/src-$commit
if [ -f "$out" ] && [ -f "$work/.built" ]; then exit 0; fi
if ! git -C "$tree" cat-file -e "$commit^{commit}" 2>/dev/null; then
  echo "build.sh: commit $commit is not in the history of $tree; the control build needs a clone with it (not a shallow one)" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work"
git -C "$tree" archive "$commit" | tar -x -C "$work"
cmake -S "$work" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/cmake/mingw-i686.cmake" \
  -DQVN_BUILD_TESTS=OFF >/dev/null
cmake --build "$work/build" --target qvnSetup >/dev/null
cp "$work/build/bin/qvnSetup.exe" "$out"
touch "$work/.built"
