#!/usr/bin/env bash
# examples/test-installer.sh [--lite] nsis|inno|msi RELEASE CHECKER PACKAGE
# WORK: builds the example installer of that kind with its real compiler
# (makensis; ISCC.exe under Wine; wixl) from the example's source beside the
# release's files (RELEASE: the folder of the release archive, with
# qvnSetup.exe, qvnidecheck.dll and the drop-in files), as a product uses
# them, and runs it in a throwaway Wine prefix in WORK against the demo's
# pretend Delphi 5 and C++Builder 5: install, install again over it, the
# IDEs in use, uninstall; for Inno Setup and NSIS also the install and the
# uninstall while an IDE runs, which must stop before they run the tool; the
# MSI also a repair and a major upgrade to a second build of a later
# version. After each run the command lines that the installer gave
# qvnSetup.exe (from Wine's +process trace) must be the ones the README
# shows, the tool must leave no message, and the machine must hold exactly
# the effects the README's table promises (CHECKER, qvn_installer_check.exe,
# compares), and after the uninstall no qvnSetup.exe in the product folder.
# The MSI's tables are checked first (msi/check-msi.sh); its custom action
# that finds a running IDE must stop an install and an uninstall while one
# runs. A second round installs with Active Setup and checks its entries,
# that the StubPath line has the install's effects when run by hand, that
# the uninstall stub's line takes the package out of a user's IDEs, and that
# the tool stays for it. PACKAGE is the demo's qvn.bpl.
# With --lite, the second product of examples/lite instead (other folders,
# no help, no Active Setup): built, installed, checked, uninstalled and
# checked once. Exit status 0 when every check holds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
usage="usage: test-installer.sh [--lite] nsis|inno|msi RELEASE CHECKER PACKAGE WORK"
lite=''
[ "${1:-}" != --lite ] || { lite=1; shift; }
kind=${1:-}
case "$kind:$#" in nsis:5 | inno:5 | msi:5) ;; *) echo "$usage" >&2; exit 2 ;; esac
release=$(cd "$2" && pwd) checker=$3 package=$4 work=$5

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

if [ -n "$lite" ]; then
  app='C:\Program Files\Quorvane Lite' source=lite product=(--product "$app" Bpl -)
  install_line="\"$app\\qvnSetup.exe\" Automatic \"$app\\Bpl\""
else
  app='C:\Program Files\Quorvane' source=quorvane product=()
  install_line="\"$app\\qvnSetup.exe\" Automatic \"$app\\Lib\" \"$app\\Help\""
fi
uninstall_line="\"$app\\qvnSetup.exe\" Automatic"
active_setup_guid='{2A5A0F1E-4DB1-44CA-8A51-03F79DBB8EB9}'
state=$(winpath "$work/before.snap")
payload=$(winpath "$work/files")
# The example's source beside the release's files, as a product keeps them.
src=$work/src
mkdir -p "$src"
if [ -n "$lite" ]; then cp "$here/lite/"* "$src/"; else cp "$here/$kind/"* "$src/"; fi
cp "$release/"* "$src/"

faults=0
fail() {
  echo "  FAIL  $*"
  faults=$((faults + 1))
}
check() { run "$checker" "${product[@]}" "$@" || faults=$((faults + 1)); }

# tool_file gone|there WINDOWS_PATH: a copy of the tool after an uninstall,
# which takes it along unless Active Setup's stub needs it.
tool_file() {
  local path=${2#C:\\}
  path=$prefix/drive_c/${path//\\//}
  if [ "$1" = gone ] && [ ! -e "$path" ]; then
    echo "  ok    no $2"
  elif [ "$1" = there ] && [ -f "$path" ]; then
    echo "  ok    $2 stays, for the uninstall stub"
  else
    fail "$2 should be $1"
  fi
}

# seconds_since START: the time since START (date +%s%N), in seconds.
seconds_since() {
  local ms=$((($(date +%s%N) - $1) / 1000000))
  printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100))
}

# tool_lines TRACE: the command lines that started qvnSetup.exe, as Wine's
# trace shows them: C strings. Those of reg.exe, which writes the tool's
# line into the registry, name it too.
tool_lines() {
  sed -n 's/.*:CreateProcessInternalW app .* cmdline L"\(.*qvnSetup\.exe.*\)"$/\1/p' "$1" |
    grep -v '^[^ ]*reg\.exe ' || true
}

# runs NAME EXPECTED PROGRAM ARGS...: runs an installer or uninstaller to
# the end of all it starts, then checks how it ran qvnSetup.exe: EXPECTED
# holds the command lines, one a line, in the order they must come.
runs() {
  local name=$1 expected=$2
  shift 2
  echo "> $name: $*"
  local trace=$work/$name.trace status=0 start
  start=$(date +%s%N)
  WINEDEBUG=+process,+debugstr run "$@" >"$work/$name.out" 2>"$trace" || status=$?
  wineserver -w
  echo "        it took $(seconds_since "$start") s (traced)"
  [ "$status" -eq 0 ] || fail "$name ended with exit code $status"
  local quoted
  quoted=$(sed 's/\\/\\\\/g; s/"/\\"/g' <<<"$expected")
  local lines
  lines=$(tool_lines "$trace")
  local times
  times=$(grep -c . <<<"$expected")
  [ "$times" -eq 1 ] && times=once || times="$times times"
  if [ "$lines" = "$quoted" ]; then
    echo "  ok    it ran qvnSetup.exe $times, as"
    sed 's/^/          /' <<<"$expected"
  else
    fail "it should have run qvnSetup.exe $times, as"
    sed 's/^/          /' <<<"$expected"
    echo "        it ran:"
    printf '          %s\n' "${lines:-nothing}" | sed 's/\\"/"/g; s/\\\\/\\/g'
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

echo "The $kind example installer${lite:+ of the second product, Quorvane Lite}, shipping $release"
run "$checker" "${product[@]}" payload "$payload" "$(winpath "$package")"
case "$kind" in
  nsis)
    # makensis finds the !include and the files relative to the folder it
    # runs in (-NOCD).
    (cd "$src" && makensis -NOCD -WX -V2 -DPRODUCT_FILES=../files "$source.nsi") \
      >"$work/compile.log" 2>&1 || { cat "$work/compile.log"; exit 1; }
    installer=("$src/$source-install.exe" /S)
    uninstaller=("$app\\uninst.exe" /S)
    active_setup=/ACTIVESETUP
    refused_install=2 refused_uninstall=-
    ;;
  inno)
    iscc=$("$root/scripts/install-innosetup")
    # Without /Q, which would hide the warnings.
    run "$iscc" "/O$(winpath "$work")" "/DProductFiles=$payload" "$(winpath "$src/$source.iss")" \
      >"$work/compile.log" 2>&1 || { cat "$work/compile.log"; exit 1; }
    if grep -i 'warning' "$work/compile.log"; then fail "ISCC warned"; fi
    silent=(/VERYSILENT /SUPPRESSMSGBOXES /NORESTART)
    installer=("$work/$source-install.exe" "${silent[@]}" "/LOG=$(winpath "$work/setup.log")")
    uninstaller=("$app\\unins000.exe" "${silent[@]}" "/LOG=$(winpath "$work/uninstall.log")")
    active_setup=/TASKS=activesetup
    refused_install=7 refused_uninstall=1
    ;;
  msi)
    # A release and a later one, for the major upgrade (the second product
    # only the one). wixl finds the sources and the includes relative to
    # the folder it runs in, and warns about the attributes it does not
    # know (and ignores them).
    start=$(date +%s%N)
    versions=(1.0.0 1.0.1)
    [ -z "$lite" ] || versions=(1.0.0)
    for version in "${versions[@]}"; do
      (cd "$src" && wixl -D ProductFiles=../files -D "ProductVersion=$version" \
        -D "QvnActiveSetupVersion=${version//./,},0" \
        -o "../$source-$version.msi" "$source.wxs" qvnSetup.wxs) >"$work/compile-$version.log" 2>&1 ||
        { cat "$work/compile-$version.log"; exit 1; }
      if grep . "$work/compile-$version.log"; then fail "wixl warned"; fi
      "$here/msi/check-msi.sh" "$work/$source-$version.msi" || fail "the package's tables"
    done
    echo "        built and checked in $(seconds_since "$start") s"
    package_file=$(winpath "$work/$source-1.0.0.msi") later=$(winpath "$work/$source-1.0.1.msi")
    ;;
esac
wineserver -w

if [ -n "$lite" ]; then
  run "$checker" "${product[@]}" ides "$state"
  if [ "$kind" = msi ]; then
    # As the local system account and as the installing user.
    runs install "$(printf '%s\n%s' "$install_line" "$install_line")" \
      msiexec /i "$package_file" /qn "/l*v" "$(winpath "$work/install.log")"
  else
    runs install "$install_line" "${installer[@]}"
  fi
  check check installed "$state" "$payload"
  check no-active-setup
  if [ "$kind" = inno ]; then
    if grep -q 'Quorvane Lite: its own PrepareToInstall' "$work/setup.log"; then
      echo "  ok    its own PrepareToInstall ran beside that of qvnSetup.iss"
    else
      fail "its own PrepareToInstall did not run"
    fi
  fi
  run "$checker" use
  if [ "$kind" = msi ]; then
    runs uninstall "$(printf '%s\n%s' "$uninstall_line" "$uninstall_line")" \
      msiexec /x "$package_file" /qn "/l*v" "$(winpath "$work/uninstall.log")"
  else
    runs uninstall "$uninstall_line" "${uninstaller[@]}"
  fi
  check check removed "$state" "$payload"
  check no-active-setup
  tool_file gone "$app\\qvnSetup.exe"
  if [ "$kind" = inno ]; then
    if grep -q 'Quorvane Lite: its own InitializeUninstall' "$work/uninstall.log"; then
      echo "  ok    its own InitializeUninstall ran beside that of qvnSetup.iss"
    else
      fail "its own InitializeUninstall did not run"
    fi
  fi
elif [ "$kind" != msi ]; then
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
  tool_file gone "$app\\qvnSetup.exe"

  echo "Active Setup ($active_setup): for machines where the installer runs as another account"
  run "$checker" ides "$state"
  runs install-active-setup "$install_line" "${installer[@]}" "$active_setup"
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
  tool_file there "$app\\qvnSetup.exe"
  # A user whom the install reached at a logon: the stub's line takes the
  # package out of that user's IDEs.
  run "$checker" reached-user
  check run-stub "$active_setup_guid.Uninstall"
  check check removed "$state" "$payload"
fi

if [ "$kind" = msi ] && [ -z "$lite" ]; then
  # msi_run NAME EXPECTED ARGS...: a silent run of Windows Installer, its
  # log in WORK/NAME.log.
  msi_run() {
    local name=$1 expected=$2
    shift 2
    runs "$name" "$expected" msiexec "$@" /qn "/l*v" "$(winpath "$work/$name.log")"
  }
  # blocked NAME ARGS...: a silent run of Windows Installer while an IDE
  # runs: the custom action must find it (QVN_IDE_RUNNING in the log), and
  # the launch condition stop the run before the tool runs (exit code 1603,
  # of which a Unix exit status keeps 67; Wine's log leaves out the
  # message).
  blocked() {
    local name=$1 flag=$work/ide.flag status=0
    shift
    rm -f "$flag"
    run "$checker" ide-window "$(winpath "$flag")" &
    local ide=$!
    for ((i = 0; i < 300; i++)); do [ -e "$flag" ] && break || sleep 0.1; done
    echo "> $name, while an IDE runs: msiexec $*"
    local start
    start=$(date +%s%N)
    WINEDEBUG=+process,+debugstr run msiexec "$@" /qn "/l*v" "$(winpath "$work/$name.log")" \
      >"$work/$name.out" 2>"$work/$name.trace" || status=$?
    echo "        it took $(seconds_since "$start") s (traced)"
    rm -f "$flag"
    wait "$ide" || fail "the IDE's window did not stand"
    wineserver -w
    if [ "$status" -eq $((1603 % 256)) ] && grep -aq 'QVN_IDE_RUNNING = 1' "$work/$name.log" &&
      [ -z "$(tool_lines "$work/$name.trace")" ]; then
      echo "  ok    it found the IDE and stopped (exit code 1603) before it ran qvnSetup.exe"
    else
      fail "it should have found the IDE and stopped (exit code 1603) before it ran qvnSetup.exe; exit status $status"
    fi
  }
  # Each pass runs the tool twice: as the local system account, and as
  # the installing user (under Wine one and the same).
  installs=$(printf '%s\n%s' "$install_line" "$install_line")
  uninstalls=$(printf '%s\n%s' "$uninstall_line" "$uninstall_line")
  # Wine sets no UPGRADINGPRODUCTCODE, so that the earlier version's
  # uninstall actions run in a major upgrade too (Windows leaves them out).
  upgrades=$(printf '%s\n%s' "$uninstalls" "$installs")
  run "$checker" ides "$state"
  blocked install-blocked /i "$package_file"
  check check unchanged "$state" "$payload"
  msi_run install "$installs" /i "$package_file"
  check check installed "$state" "$payload"
  msi_run again "$installs" /i "$package_file"
  check check installed "$state" "$payload"
  # Wine has no msiexec /f; it reinstalls every file in any mode, the
  # shipped qvn.cnt too.
  msi_run repair "$installs" /i "$package_file" REINSTALL=ALL REINSTALLMODE=amus
  check check installed "$state" "$payload"
  msi_run upgrade "$upgrades" /i "$later"
  check check installed "$state" "$payload"
  blocked uninstall-blocked /x "$later"
  check check installed "$state" "$payload"
  run "$checker" use
  msi_run uninstall "$uninstalls" /x "$later"
  check check removed "$state" "$payload"
  tool_file gone "$app\\qvnSetup.exe"

  echo "Active Setup: the feature for machines where the installer runs as another account"
  stub_install="\"$app\\ActiveSetup\\qvnSetup.exe\" Automatic \"$app\\Lib\" \"$app\\Help\""
  stub_uninstall="\"$app\\ActiveSetup\\qvnSetup.exe\" Automatic"
  run "$checker" ides "$state"
  msi_run install-active-setup "$installs" /i "$package_file" ADDLOCAL=ALL
  check check installed "$state" "$payload"
  check active-setup installed "$active_setup_guid" "$stub_install" "$stub_uninstall"
  # A user whose IDEs the install did not reach: the StubPath line, run as
  # Windows runs it at the logon, sets them up.
  run "$app\\qvnSetup.exe" Automatic
  wineserver -w
  check run-stub "$active_setup_guid"
  check check installed "$state" "$payload"
  # Wine 8 lacks MigrateFeatureStates, which on Windows keeps the feature
  # in a major upgrade: here the upgrade names it again. The stub that the
  # earlier version's uninstall wrote (under Wine) goes again.
  msi_run upgrade-active-setup "$upgrades" /i "$later" ADDLOCAL=ALL
  if grep -q 'cmdline L".*reg\.exe add .*StubPath' "$work/upgrade-active-setup.trace" &&
    grep -q 'cmdline L".*reg\.exe delete ' "$work/upgrade-active-setup.trace"; then
    echo "  ok    the earlier version's uninstall wrote its stub, the later version's install deleted it"
  else
    fail "the upgrade should have written the stub and deleted it (reg.exe add, reg.exe delete)"
  fi
  check check installed "$state" "$payload"
  check active-setup installed "$active_setup_guid" "$stub_install" "$stub_uninstall"
  run "$checker" use
  msi_run uninstall-active-setup "$uninstalls" /x "$later"
  check check removed "$state" "$payload"
  check active-setup removed "$active_setup_guid" "$stub_install" "$stub_uninstall"
  tool_file gone "$app\\qvnSetup.exe"
  tool_file there "$app\\ActiveSetup\\qvnSetup.exe"
  # A user whom the install reached at a logon: the stub's line takes the
  # package out of that user's IDEs.
  run "$checker" reached-user
  check run-stub "$active_setup_guid.Uninstall"
  check check removed "$state" "$payload"
fi

if [ "$faults" -gt 0 ]; then
  echo "The $kind example installer${lite:+ of Quorvane Lite}: $faults check(s) failed (see $work, its Wine prefix included)"
  exit 1
fi
# The prefix (some 600 MB) stays only when a check failed, to look inside.
"$root/scripts/wine-prefix" stop "$prefix"
trap - EXIT
rm -rf "$prefix"
echo "The $kind example installer${lite:+ of Quorvane Lite}: every check holds"
