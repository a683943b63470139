#!/usr/bin/env bash
# fault_e2e_unix.sh TEST_EXE: runs the FaultUnixE2ETest cases of the
# end-to-end test program in the Wine prefix WINEPREFIX, after the Unix-side
# preparation they need, which it undoes on every path:
#   - a 1 MiB tmpfs mounted here and mapped into the prefix as drive X:
#     (QVN_FAULT_DRIVE), for a disk that fills during a help file rewrite;
#   - C:\qvnFaultRO with the IDE's link files made chmod 0444 and chattr +i
#     (QVN_FAULT_RO_DIR), so that no write, replace or delete of them works.
# Where the machine refuses the mount or chattr, that case skips with a
# message and the others still run.
set -uo pipefail
exe=${1:?usage: fault_e2e_unix.sh TEST_EXE}
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
here=$(cd "$(dirname "$0")" && pwd)

ro=$WINEPREFIX/drive_c/qvnFaultRO
link=$WINEPREFIX/dosdevices/x:
mnt=""
cleanup() {
  if [ -d "$ro" ]; then
    chattr -R -i "$ro" 2>/dev/null
    rm -rf "$ro"
  fi
  [ -L "$link" ] && rm -f "$link"
  if [ -n "$mnt" ]; then
    umount "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null
    rmdir "$mnt" 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The read-only link files, as the test expects them before an install and
# before an uninstall.
cleanup
mkdir -p "$ro/install" "$ro/uninstall"
printf ':Link delphi5.hlp\r\n:Link vcl5.hlp\r\n' >"$ro/install/delphi5.ohl"
printf ':Link delphi5.hlp\r\n:Link vcl5.hlp\r\n:Link qvn.hlp\r\n' >"$ro/uninstall/delphi5.ohl"
chmod 0444 "$ro"/*/delphi5.ohl
if chattr +i "$ro"/*/delphi5.ohl 2>/dev/null; then
  export QVN_FAULT_RO_DIR='C:\qvnFaultRO'
else
  echo "fault_e2e_unix: chattr +i is not permitted here; the immutable help file case is skipped"
fi

# The small drive.
if [ -e "$link" ]; then
  echo "fault_e2e_unix: drive X: is taken in this prefix; the full disk case is skipped"
else
  mnt=$(mktemp -d /tmp/qvn-fault-disk.XXXXXX)
  if mount -t tmpfs -o size=1m,mode=0777 qvn-fault "$mnt" 2>/dev/null; then
    ln -s "$mnt" "$link"
    export QVN_FAULT_DRIVE='X:'
  else
    echo "fault_e2e_unix: mounting a tmpfs is not permitted here; the full disk case is skipped"
    rmdir "$mnt"
    mnt=""
  fi
fi

"$here/../../scripts/wine-run" "$exe" --gtest_filter='FaultUnixE2ETest.*' --gtest_color=no
