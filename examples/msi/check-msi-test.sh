#!/usr/bin/env bash
# examples/msi/check-msi-test.sh RELEASE WORK: builds quorvane.wxs with the
# release's qvnSetup.wxi and qvnSetup.wxs (from the folder RELEASE) with
# wixl (in WORK, from stand-in files: the tables do not depend on their
# bytes) and checks that check-msi.sh passes it; then builds it again with
# each of the mistakes below made in qvnSetup.wxi, where the tool's actions
# are, and checks that check-msi.sh fails it, naming the fault. Exit status
# 0 when every case comes out as it should.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage='usage: check-msi-test.sh RELEASE WORK'
release=$(cd "${1:?$usage}" && pwd)
work=${2:?$usage}
rm -rf "$work"
mkdir -p "$work/files/Lib" "$work/files/Source" "$work/files/Help"
for f in qvnSetup.exe qvnidecheck.dll files/Lib/qvn.bpl files/Source/QvnGrid.pas files/Help/qvn.hlp \
  files/Help/qvn.cnt files/Help/qvn.toc; do
  echo "stand-in" >"$work/$f"
done
cp "$here/quorvane.wxs" "$here/qvnSetupConfig.wxi" "$work/"

# Each case: a name, the file to change (qvnSetup.wxi, where the tool's
# actions are, or the product's qvnSetupConfig.wxi), a Perl substitution on
# it, and a text that check-msi.sh must print for the package built from it.
cases=(
  'an install action before InstallFiles'
  'qvnSetup.wxi'
  's|(Action="QvnSetupInstall" Sequence=)"4001"|$1"3950"|'
  'QvnSetupInstall: at 3950, not between InstallFiles'

  'an install action after InstallFinalize'
  'qvnSetup.wxi'
  's|(Action="QvnSetupInstallUser" Sequence=)"4002"|$1"6700"|'
  'QvnSetupInstallUser: at 6700, not between InstallFiles'

  'an uninstall action after RemoveFiles'
  'qvnSetup.wxi'
  's|(Action="QvnSetupUninstall" Sequence=)"3401"|$1"3600"|'
  'QvnSetupUninstall: at 3600, not between InstallInitialize'

  'an install action with no Execute (immediate)'
  'qvnSetup.wxi'
  's|(Id="QvnSetupInstall" .*?)Execute="deferred" |$1|s'
  'QvnSetupInstall: type 2130 is immediate'

  'an uninstall action with Execute="Deferred" (wixl knows only lower case)'
  'qvnSetup.wxi'
  's|(Id="QvnSetupUninstallUser" .*?Execute=)"deferred"|$1"Deferred"|s'
  'QvnSetupUninstallUser: type 82 is immediate'

  'an uninstall action with Execute="rollback" (wixl 0.101 knows only "deferred")'
  'qvnSetup.wxi'
  's|(Id="QvnSetupUninstall" .*?Execute=)"deferred"|$1"rollback"|s'
  'QvnSetupUninstall: type 2130 is immediate'

  'the impersonated install action without Impersonate (wixl: not impersonated)'
  'qvnSetup.wxi'
  's|(Id="QvnSetupInstallUser" .*?) Impersonate="yes"|$1|s'
  '2 install action(s) as the system account'

  'no impersonated uninstall action'
  'qvnSetup.wxi'
  's|(Id="QvnSetupUninstallUser" .*?Impersonate=)"yes"|$1"no"|s'
  '0 uninstall action(s) as the installing user'

  'an install action only on the first install (NOT Installed)'
  'qvnSetup.wxi'
  's|(Action="QvnSetupInstall" Sequence="4001">)NOT REMOVE~="ALL"|$1NOT Installed|'
  'its condition names Installed'

  'an uninstall action also while an upgrade removes the old version'
  'qvnSetup.wxi'
  's|(Action="QvnSetupUninstall" Sequence="3401">)[^<]*|$1REMOVE~="ALL"|'
  'does not name REMOVE and UPGRADINGPRODUCTCODE'

  'a folder property before the closing quote (it ends in a backslash)'
  'qvnSetupConfig.wxi'
  's|"\[INSTALLDIR\]Lib"|"[LIBDIR]"|'
  'ends in a folder property'

  'an unquoted folder'
  'qvnSetup.wxi'
  's|(Id="QvnSetupInstallUser" .*?)&quot;(\$\(var\.QvnHelpDir\))&quot;|$1$2|s'
  'a folder is unquoted'

  'RemoveExistingProducts late'
  'qvnSetup.wxi'
  's|(<InstallExecuteSequence>\n)|$1      <RemoveExistingProducts Sequence="6650"/>\n|'
  'RemoveExistingProducts at 6650, not right after InstallValidate'

  'an uninstall action that is never sequenced'
  'qvnSetup.wxi'
  's|\s*<Custom Action="QvnSetupUninstall" [^\n]*||'
  'QvnSetupUninstall: not in InstallExecuteSequence'
)

# Types that wixl does not make but WiX does, set in the built package's
# table (msibuild): a name, the SQL, the text.
tables=(
  'a rollback action'
  "UPDATE CustomAction SET Type = 3410 WHERE Action = 'QvnSetupUninstall'"
  'QvnSetupUninstall: type 3410 is a rollback or commit action'

  'an asynchronous install action'
  "UPDATE CustomAction SET Type = 3282 WHERE Action = 'QvnSetupInstall'"
  'QvnSetupInstall: type 3282 runs asynchronously'
)

faults=0
# expect_fail NAME MSI TEXT
expect_fail() {
  local out
  if out=$("$here/check-msi.sh" "$2"); then
    echo "  FAIL  $1: passed"
    faults=$((faults + 1))
  elif grep -qF -- "$3" <<<"$out"; then
    echo "  ok    $1: fails"
  else
    echo "  FAIL  $1: failed, but without \"$3\":"
    echo "$out" | sed 's/^/        /'
    faults=$((faults + 1))
  fi
}

# Each package in a folder of its own: build NAME [FILE EDIT].
build() {
  mkdir -p "$work/$1"
  cp "$work/quorvane.wxs" "$work/qvnSetupConfig.wxi" "$release/qvnSetup.wxi" "$release/qvnSetup.wxs" \
    "$work/$1/"
  if [ $# -gt 1 ]; then
    perl -0pi -e "$3" "$work/$1/$2"
    if cmp -s "$work/$1/$2" "$work/$2" || cmp -s "$work/$1/$2" "$release/$2"; then
      echo "  FAIL  $1: the substitution changed nothing"
      return 1
    fi
  fi
  (cd "$work/$1" && wixl -D ProductFiles=../files -D QvnSetupExe=../qvnSetup.exe \
    -D QvnIdeCheckDll=../qvnidecheck.dll -o "../$1.msi" quorvane.wxs qvnSetup.wxs) >"$work/$1.log" 2>&1 ||
    { echo "  FAIL  $1: wixl failed"; cat "$work/$1.log"; return 1; }
}

build example || exit 1
if out=$("$here/check-msi.sh" "$work/example.msi"); then
  echo "  ok    the example passes"
else
  echo "  FAIL  the example should pass:"
  echo "$out" | sed 's/^/        /'
  faults=$((faults + 1))
fi

for ((i = 0; i < ${#cases[@]}; i += 4)); do
  name=${cases[i]} file=${cases[i + 1]} edit=${cases[i + 2]} want=${cases[i + 3]}
  n=case$((i / 4))
  build "$n" "$file" "$edit" || { faults=$((faults + 1)); continue; }
  expect_fail "$name" "$work/$n.msi" "$want"
done
for ((i = 0; i < ${#tables[@]}; i += 3)); do
  n=table$((i / 3))
  cp "$work/example.msi" "$work/$n.msi"
  msibuild "$work/$n.msi" -q "${tables[i + 1]}"
  expect_fail "${tables[i]}" "$work/$n.msi" "${tables[i + 2]}"
done

[ "$faults" -eq 0 ] || { echo "check-msi.sh: $faults case(s) wrong (see $work)"; exit 1; }
rm -rf "$work"
echo "check-msi.sh: the example passes, and each mistake fails"
