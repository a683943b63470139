#!/usr/bin/env bash
# fault_e2e_unix.sh TEST_EXE: runs the FaultUnixE2ETest cases of the
# end-to-end test program in the Wine prefix WINEPREFIX, after the Unix-side
# preparation they need, which it undoes on every path: a 1 MiB tmpfs
# mounted here and mapped into the prefix as drive X: (QVN_FAULT_DRIVE), for
# a disk that fills during a help file rewrite. Where the machine refuses the
# mount, the case skips with a message.
set -uo pipefail
exe=${1:?usage: fault_e2e_unix.sh TEST_EXE}
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
here=$(cd "$(dirname "$0")" && pwd)

link=$WINEPREFIX/dosdevices/x:
mnt=""
linked=""
cleanup() {
  [ -n "$linked" ] && rm -f "$link"
  if [ -n "$mnt" ]; then
    umount "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null
    rmdir "$mnt" 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The small drive.
if [ -e "$link" ]; then
  echo "fault_e2e_unix: drive X: is taken in this prefix; the full disk case is skipped"
else
  mnt=$(mktemp -d /tmp/qvn-fault-disk.XXXXXX)
  if mount -t tmpfs -o size=1m,mode=0777 qvn-fault "$mnt" 2>/dev/null; then
    ln -s "$mnt" "$link" && linked=1
    export QVN_FAULT_DRIVE='X:'
  else
    echo "fault_e2e_unix: mounting a tmpfs is not permitted here; the full disk case is skipped"
    rmdir "$mnt"
    mnt=""
  fi
fi

"$here/../../scripts/wine-run" "$exe" --gtest_filter='FaultUnixE2ETest.*' --gtest_color=no
