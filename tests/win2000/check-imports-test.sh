#!/usr/bin/env bash
# check-imports-test.sh OBJDUMP CC DIR: runs check-imports.sh on the probe
# programs in DIR (qvn_probe_*.exe) and checks its verdict on each: the
# Windows 2000 one passes, every other one fails with the fault it was made
# to show.
set -uo pipefail
objdump=${1:?usage: check-imports-test.sh OBJDUMP CC DIR}
cc=${2:?usage: check-imports-test.sh OBJDUMP CC DIR}
dir=${3:?usage: check-imports-test.sh OBJDUMP CC DIR}
check=$(dirname "$0")/../check-imports.sh

failures=0
expect() {  # expect PROBE STATUS [FAULT...]: the check's exit status and faults
  local probe=$1 status=$2 output actual
  shift 2
  output=$("$check" "$objdump" "$cc" "$dir/qvn_probe_$probe.exe" 2>&1)
  actual=$?
  echo "--- $probe: exit $actual"
  echo "$output"
  if [ "$actual" -ne "$status" ]; then
    echo "FAIL: $probe: exit status $actual, expected $status"
    failures=$((failures + 1))
  fi
  for fault in "$@"; do
    if ! grep -qF -- "$fault" <<<"$output"; then
      echo "FAIL: $probe: no fault \"$fault\""
      failures=$((failures + 1))
    fi
  done
}

expect win2000 0
expect vista 1 "imports KERNEL32.dll GetTickCount64, which Windows 2000 does not export" \
  "asks for Subsystem version 6.0, above Windows 2000's 5.0" \
  "asks for OSystem version 6.0, above Windows 2000's 5.0"
expect xp 1 "imports KERNEL32.dll AddVectoredExceptionHandler, which Windows 2000 does not export"
expect msvcrt 1 "imports msvcrt.dll _aligned_malloc, which Windows 2000's msvcrt.dll does not export"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "the import check passes the Windows 2000 probe and refuses each newer one"
