#!/usr/bin/env bash
# examples/test-installer.sh nsis|inno EXE CHECKER PACKAGE WORK: builds the
# example installer of that kind with its real compiler (makensis; ISCC.exe
# under Wine), shipping EXE as qvnSetup.exe, and runs it in a throwaway Wine
# prefix in WORK against the demo's pretend Delphi 5 and C++Builder 5:
# install, install again over it, the IDEs in use, uninstall; and the
# install and the uninstall while an IDE runs, which must stop before they
# run the tool. After each run
# the command line that the installer gave qvnSetup.exe (from Wine's
# +process trace) must be the one the README shows, the tool must leave no
# message, and the machine must hold exactly the effects the README's table
# promises (CHECKER, qvn_installer_check.exe, compares). For Inno Setup a
# second round installs with the Active Setup task and checks its entries,
# that the StubPath line has the install's effects when run by hand, and
# that the uninstall stub's line takes the package out of a user's IDEs.
# PACKAGE is the demo's qvn.bpl. Exit status 0 when every check holds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
usage="usage: test-installer.sh nsis|inno EXE CHECKER PACKAGE WORK"
[ $# -eq 5 ] || { echo "$usage" >&2; exit 2; }
kind=$1 exe=$2 checker=$3 package=$4 work=$5
case "$kind" in nsis | inno) ;; *) echo "$usage" >&2; exit 2 ;; esac

rm -rf "$work"
mkdir -p "$work"
prefix=$work/wineprefix
export WINEPREFIX=$prefix
trap '"$root/scripts/wine-prefix" stop "$prefix" || true' EXIT
"$root/scripts/wine-prefix" boot "$prefix"
run() { "$root/scripts/wine-run" "$@"; }
# The setup that Inno Setup makes needs Windows 7 or later.
run reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1
# No persistent wineserver: "wineserver -w" then returns once every process
# of a run has ended, also the copy of itself that an uninstaller starts
# from %TEMP% before it returns.
wineserver -k 2>/dev/null || true
winpath() { printf 'Z:%s' "${1//\//\\}"; }

app='C:\Program Files\Quorvane'
install_line="\"$app\\qvnSetup.exe\" Automatic \"$app\\Lib\" \"$app\\Help\""
uninstall_line="\"$app\\qvnSetup.exe\" Automatic"
active_setup_guid='{2A5A0F1E-4DB1-44CA-8A51-03F79DBB8EB9}'
state=$(winpath "$work/before.snap")
payload=$(winpath "$work/files")

faults=0
fail() {
  echo "  FAIL  $*"
  faults=$((faults + 1))
}
check() { run "$checker" "$@" || faults=$((faults + 1)); }

# runs NAME EXPECTED_LINE PROGRAM ARGS...: runs an installer or uninstaller
# to the end of all it starts, then checks how it ran qvnSetup.exe.
runs() {
  local name=$1 expected=$2
  shift 2
  echo "> $name: $*"
  local trace=$work/$name.trace status=0
  WINEDEBUG=+process,+debugstr run "$@" 2>"$trace" || status=$?
  wineserver -w
  [ "$status" -eq 0 ] || fail "$name ended with exit code $status"
  # Wine's trace shows each command line as a C string.
  local quoted
  quoted=$(sed 's/\\/\\\\/g; s/"/\\"/g' <<<"$expected")
  local lines
  lines=$(sed -n 's/.*:CreateProcessInternalW app (null) cmdline L"\(.*qvnSetup\.exe.*\)"$/\1/p' "$trace")
  if [ "$lines" = "$quoted" ]; then
    echo "  ok    it ran qvnSetup.exe once, as $expected"
  else
    fail "it should have run qvnSetup.exe once, as $expected; it ran:"
    printf '        %s\n' "${lines:-nothing}" | sed 's/\\"/"/g; s/\\\\/\\/g'
  fi
  if grep -q 'OutputDebugString.*"qvnSetup: ' "$trace"; then
    fail "qvnSetup.exe left a message:"
    grep 'OutputDebugString.*"qvnSetup: ' "$trace" | sed 's/^/        /'
  fi
}

# refused NAME EXIT_CODE PROGRAM ARGS...: runs an installer or uninstaller
# while an IDE of the family runs (a window of the class TAppBuilder, held by
# CHECKER); it must stop before it runs qvnSetup.exe, with EXIT_CODE ("-":
# NSIS's uninstaller returns at once, and its copy of itself stops).
refused() {
  local name=$1 want=$2
  shift 2
  echo "> $name, an IDE running: $*"
  local trace=$work/$name-refused.trace status=0
  WINEDEBUG=+process run "$checker" with-ide "$@" 2>"$trace" || status=$?
  wineserver -w
  if grep -q ':CreateProcessInternalW app (null) cmdline L".*qvnSetup\.exe' "$trace"; then
    fail "it ran qvnSetup.exe while an IDE ran"
  else
    echo "  ok    it did not run qvnSetup.exe"
  fi
  if [ "$want" = - ] || [ "$status" -eq "$want" ]; then
    echo "  ok    it stopped (exit code $status)"
  else
    fail "it should have stopped with exit code $want, not $status"
  fi
  # Inno Setup's log (/LOG) holds the message of a silent run.
  local log=$work/$name.log
  [ "$kind" = inno ] || return 0
  [ "$name" = install ] && log=$work/setup.log
  if grep -q 'A Delphi or C++Builder IDE is running' "$log"; then
    echo "  ok    its log says why"
  else
    fail "its log does not say why it stopped"
  fi
}

echo "The $kind example installer, shipping $exe"
run "$checker" payload "$payload" "$(winpath "$package")"
case "$kind" in
  nsis)
    (cd "$work" && makensis -NOCD -WX -V2 -DPRODUCT_FILES=files "-DQVNSETUP_EXE=$exe" \
      "$here/nsis/quorvane.nsi") >"$work/compile.log" 2>&1 ||
      { cat "$work/compile.log"; exit 1; }
    installer=("$work/quorvane-install.exe" /S)
    uninstaller=("$app\\uninst.exe" /S)
    refused_install=2 refused_uninstall=-
    ;;
  inno)
    iscc=$("$root/scripts/install-innosetup")
    # Without /Q, which would hide the warnings.
    run "$iscc" "/O$(winpath "$work")" "/DProductFiles=$payload" "/DQvnSetupExe=$(winpath "$exe")" \
      "$(winpath "$here/inno/quorvane.iss")" >"$work/compile.log" 2>&1 ||
      { cat "$work/compile.log"; exit 1; }
    if grep -i 'warning' "$work/compile.log"; then fail "ISCC warned"; fi
    silent=(/VERYSILENT /SUPPRESSMSGBOXES /NORESTART)
    installer=("$work/quorvane-install.exe" "${silent[@]}" "/LOG=$(winpath "$work/setup.log")")
    uninstaller=("$app\\unins000.exe" "${silent[@]}" "/LOG=$(winpath "$work/uninstall.log")")
    refused_install=7 refused_uninstall=1
    ;;
esac
wineserver -w

run "$checker" ides "$state"
refused install "$refused_install" "${installer[@]}"
check check unchanged "$state" "$payload"
runs install "$install_line" "${installer[@]}"
check check installed "$state" "$payload"
runs upgrade "$install_line" "${installer[@]}"
check check installed "$state" "$payload"
refused uninstall "$refused_uninstall" "${uninstaller[@]}"
check check installed "$state" "$payload"
run "$checker" use
runs uninstall "$uninstall_line" "${uninstaller[@]}"
check check removed "$state" "$payload"

if [ "$kind" = inno ]; then
  echo "Active Setup: the task for machines where the installer runs as another account"
  run "$checker" ides "$state"
  runs install-active-setup "$install_line" "${installer[@]}" /TASKS=activesetup
  check check installed "$state" "$payload"
  check active-setup installed "$active_setup_guid" "$install_line" "$uninstall_line"
  # A user whose IDEs the install did not reach: the StubPath line, run as
  # Windows runs it at the logon, sets them up.
  run "$app\\qvnSetup.exe" Automatic
  wineserver -w
  check run-stub "$active_setup_guid"
  check check installed "$state" "$payload"
  run "$checker" use
  runs uninstall-active-setup "$uninstall_line" "${uninstaller[@]}"
  check check removed "$state" "$payload"
  check active-setup removed "$active_setup_guid" "$install_line" "$uninstall_line"
  # A user whom the install reached at a logon: the stub's line takes the
  # package out of that user's IDEs.
  run "$checker" reached-user
  check run-stub "$active_setup_guid.Uninstall"
  check check removed "$state" "$payload"
fi

if [ "$faults" -gt 0 ]; then
  echo "The $kind example installer: $faults check(s) failed (see $work, its Wine prefix included)"
  exit 1
fi
# The prefix (some 600 MB) stays only when a check failed, to look inside.
"$root/scripts/wine-prefix" stop "$prefix"
trap - EXIT
rm -rf "$prefix"
echo "The $kind example installer: every check holds"
