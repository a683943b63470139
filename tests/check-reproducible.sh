#!/usr/bin/env bash
# tests/check-reproducible.sh: shows that the release depends only on the
# sources. Copies the source tree (as checked out, with any edits) to a
# folder of another name and depth, makes the release there with its own
# scripts/package, and compares the SHA-256 of the exe, its debug file, the
# check DLL and the release archive with those of the release it makes here
# first (scripts/package, into this tree's dist/). Exits 1 when they differ,
# naming the first differing byte.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

copy=$(mktemp -d "${TMPDIR:-/tmp}/qvn-reproduce.XXXXXX")/elsewhere/qvnSetup-copy
trap 'rm -rf "$(dirname "$(dirname "$copy")")"' EXIT
mkdir -p "$copy"
if git rev-parse --git-dir >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | tar -c --ignore-failed-read --null -T - | tar -x -C "$copy"
  # The same clock for both builds: the commit's.
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
else
  tar -c --exclude=./build --exclude=./dist . | tar -x -C "$copy"
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0}
scripts/package
"$copy/scripts/package" build/elsewhere >/dev/null

status=0
version=$(sed -n 's/^project(qvnSetup VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for f in qvnSetup.exe qvnSetup.exe.debug qvnidecheck.dll "qvnSetup-$version.zip"; do
  here=$(sha256sum <"dist/$f" | cut -d' ' -f1)
  there=$(sha256sum <"$copy/dist/$f" | cut -d' ' -f1)
  if [ "$here" = "$there" ]; then
    echo "$f: the same bytes built in $root and in $copy: sha256 $here"
  else
    echo "$f: differs between the builds in $root and in $copy:" >&2
    cmp "dist/$f" "$copy/dist/$f" | head -1 >&2 || true
    status=1
  fi
done
exit $status
