#!/usr/bin/env bash
# check-imports.sh OBJDUMP CC EXE: checks that every function EXE imports is
# one that Windows 2000 SP4 exports, so that its loader starts the program
# instead of refusing it with a message box:
# - KERNEL32, ADVAPI32 and USER32: a C file that takes the address of each
#   imported function must compile against the mingw-w64 headers set for
#   Windows 2000 (_WIN32_WINNT=0x0500), which hide most newer declarations;
#   the few newer ones those headers still declare are listed in
#   win2000/newer-api.txt and refused by name;
# - msvcrt: each function must be one of win2000/msvcrt.txt, the exports of
#   Windows 2000's own msvcrt.dll (the Visual C++ 6.0 run-time) that are
#   known for certain;
# - no other DLL, and nothing imported by ordinal only.
# Also checks the PE header's subsystem and OS versions, which Windows
# 2000 (5.0) refuses when they are higher. Prints every fault; exits 1 when
# there is one.
set -euo pipefail
objdump=${1:?usage: check-imports.sh OBJDUMP CC EXE}
cc=${2:?usage: check-imports.sh OBJDUMP CC EXE}
exe=${3:?usage: check-imports.sh OBJDUMP CC EXE}
lists=$(dirname "$0")/win2000

faults=0
fault() {
  echo "$exe: $*" >&2
  faults=$((faults + 1))
}
names_of() { sed 's/#.*//; s/[[:space:]]//g; /^$/d' "$1"; }

headers=$("$objdump" -p "$exe")

# "DLL function" per import, from the import tables; a function imported by
# ordinal only has no name there.
imports=$(awk '
  /^[[:space:]]*DLL Name: / { dll = $3; next }
  dll != "" && /^\t[0-9a-f]+\t/ {
    if (NF >= 3) print dll, $3; else print dll, "<ordinal " $2 ">"
    next
  }
  dll != "" && /^[[:space:]]*$/ { next }
  dll != "" && !/^\t/ { dll = "" }' <<<"$headers")
[ -n "$imports" ] || fault "imports nothing that could be read"

version() {  # version FIELD: the header's value of that field
  awk -v field="$1" '$1 == field { print $2 }' <<<"$headers"
}
for kind in Subsystem OSystem; do
  major=$(version "Major${kind}Version")
  minor=$(version "Minor${kind}Version")
  if [ -z "$major" ] || [ $((major * 100 + minor)) -gt 500 ]; then
    fault "asks for $kind version ${major:-?}.${minor:-?}, above Windows 2000's 5.0"
  fi
done

declare -A newer=()
while read -r name; do newer[$name]=1; done < <(names_of "$lists/newer-api.txt")
declare -A msvcrt=()
while read -r name; do msvcrt[$name]=1; done < <(names_of "$lists/msvcrt.txt")

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
api=()
while read -r dll function; do
  case "$function" in
    "<ordinal"*)
      fault "imports $dll $function, which no list can vouch for"
      continue
      ;;
  esac
  case "${dll,,}" in
    kernel32.dll | advapi32.dll | user32.dll)
      if [ -n "${newer[$function]:-}" ]; then
        fault "imports $dll $function, which Windows 2000 does not export"
      else
        api+=("$dll $function")
      fi
      ;;
    msvcrt.dll)
      [ -n "${msvcrt[$function]:-}" ] ||
        fault "imports $dll $function, which Windows 2000's msvcrt.dll does not export"
      ;;
    *) fault "imports $dll, which is not a DLL of every Windows 2000" ;;
  esac
done <<<"$imports"

if [ ${#api[@]} -gt 0 ]; then
  {
    echo '#include <windows.h>'
    # Toolhelp (the process list), in KERNEL32 since Windows 2000.
    echo '#include <tlhelp32.h>'
    echo 'void *const imported[] = {'
    for entry in "${api[@]}"; do echo "  (void *)&${entry#* },"; done
    echo '};'
  } >"$probe/imports.c"
  if ! "$cc" -fsyntax-only -D_WIN32_WINNT=0x0500 -DWINVER=0x0500 \
    "$probe/imports.c" 2>"$probe/errors"; then
    # Line n + 3 of the file takes the address of the n-th function.
    while read -r line; do
      fault "imports ${api[line - 4]}, which Windows 2000 does not export"
    done < <(sed -n 's/^[^:]*imports\.c:\([0-9]*\):[0-9]*: error:.*/\1/p' "$probe/errors" | sort -un)
    grep -q 'error:' "$probe/errors" || fault "the import probe did not compile: $(cat "$probe/errors")"
  fi
fi

if [ "$faults" -gt 0 ]; then
  echo "$exe: $faults fault(s) for Windows 2000" >&2
  exit 1
fi
echo "$exe: all $(wc -l <<<"$imports") imported functions are in Windows 2000"
