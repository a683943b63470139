#!/usr/bin/env bash
# examples/check-defines.sh RELEASE WORK: each drop-in file of the release
# (the folder RELEASE) stops the product's build, with a message that names
# the setting, when the product leaves out one it must define (its own
# GUIDs and RunOnceId above all: shared ones would break Windows
# Installer's reference counts and let one product's Active Setup entry
# overwrite another's) or gives one the tool would read wrongly. Each case
# builds an example of examples/, changed by a Perl substitution, beside the
# release's files in a folder of WORK with the family's real compiler
# (makensis, wixl, and ISCC under Wine in the prefix WINEPREFIX names), and
# must fail with the text given; the examples as they are, and the NSIS one
# including qvnSetup.nsh twice, must build. Exit status 0 when every case
# comes out as it should.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
usage='usage: check-defines.sh RELEASE WORK'
release=$(cd "${1:?$usage}" && pwd)
work=${2:?$usage}
: "${WINEPREFIX:?WINEPREFIX must name a Wine prefix for ISCC}"
rm -rf "$work"
mkdir -p "$work/files/Lib" "$work/files/Source" "$work/files/Help"
for f in Lib/qvn.bpl Source/QvnGrid.pas Help/qvn.hlp Help/qvn.cnt Help/qvn.toc; do
  echo "stand-in" >"$work/files/$f"
done
iscc=$("$root/scripts/install-innosetup")
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Each case: a name, the example (FAMILY/FILE), a Perl substitution on it
# (empty: as it is), and the text the build must fail with (empty: it must
# build).
cases=(
  'NSIS, as it is' nsis/quorvane.nsi '' ''
  'NSIS, qvnSetup.nsh included twice' nsis/quorvane.nsi
  's|(!include "qvnSetup.nsh"\n)|$1$1|' ''
  'NSIS, no package folder' nsis/quorvane.nsi
  's|!define QVNSETUP_PACKAGE_DIR [^\n]*\n||' 'define QVNSETUP_PACKAGE_DIR'
  'NSIS, a package folder with a trailing backslash' nsis/quorvane.nsi
  's|(QVNSETUP_PACKAGE_DIR "\$INSTDIR\\Lib)"|$1\\"|' 'QVNSETUP_PACKAGE_DIR ends in a backslash'
  'NSIS, a help folder with a trailing backslash' nsis/quorvane.nsi
  's|(QVNSETUP_HELP_DIR "\$INSTDIR\\Help)"|$1\\"|' 'QVNSETUP_HELP_DIR ends in a backslash'
  'NSIS, no Active Setup choice' nsis/quorvane.nsi
  's|!define QVNSETUP_ACTIVE_SETUP switch\n||' 'define QVNSETUP_ACTIVE_SETUP as switch or none'
  'NSIS, an Active Setup choice it does not know' nsis/quorvane.nsi
  's|QVNSETUP_ACTIVE_SETUP switch|QVNSETUP_ACTIVE_SETUP yes|' 'QVNSETUP_ACTIVE_SETUP is switch or none'
  'NSIS, no Active Setup GUID' nsis/quorvane.nsi
  's|!define QVNSETUP_ACTIVE_SETUP_GUID [^\n]*\n||' 'define QVNSETUP_ACTIVE_SETUP_GUID'
  'NSIS, the Active Setup GUID without braces' nsis/quorvane.nsi
  's|"\{(2A5A0F1E[^}]*)\}"|"$1"|' 'written with its braces'
  'NSIS, no Active Setup version' nsis/quorvane.nsi
  's|!define QVNSETUP_ACTIVE_SETUP_VERSION [^\n]*\n||' 'define QVNSETUP_ACTIVE_SETUP_VERSION'

  'Inno Setup, as it is' inno/quorvane.iss '' ''
  'Inno Setup, no RunOnceId' inno/quorvane.iss
  's|#define QvnRunOnceId [^\n]*\n||' 'define QvnRunOnceId'
  'Inno Setup, no package folder' inno/quorvane.iss
  's|#define QvnPackageDir [^\n]*\n||' 'define QvnPackageDir'
  'Inno Setup, a package folder with a trailing backslash' inno/quorvane.iss
  's|(QvnPackageDir "\{app\}\\Lib)"|$1\\"|' 'QvnPackageDir ends in a backslash'
  'Inno Setup, no Active Setup choice' inno/quorvane.iss
  's|#define QvnActiveSetup "task"\n||' 'define QvnActiveSetup as "task" or "none"'
  'Inno Setup, no Active Setup GUID' inno/quorvane.iss
  's|#define QvnActiveSetupGuid [^\n]*\n||' 'define QvnActiveSetupGuid'
  'Inno Setup, the Active Setup GUID without braces' inno/quorvane.iss
  's|"\{(2A5A0F1E[^}]*)\}"|"$1"|' 'QvnActiveSetupGuid is a GUID in braces'
  'Inno Setup, no Active Setup version' inno/quorvane.iss
  's|#define QvnActiveSetupVersion [^\n]*\n||' 'define QvnActiveSetupVersion'

  'WiX, as it is' msi/qvnSetupConfig.wxi '' ''
  'WiX, no GUID for the tool'"'"'s component' msi/qvnSetupConfig.wxi
  's|\s*<\?define QvnSetupToolGuid [^\n]*||' 'qvnSetup.wxs: qvnSetupConfig.wxi defines no QvnSetupToolGuid'
  'WiX, no GUID for the Active Setup entry'"'"'s component' msi/qvnSetupConfig.wxi
  's|\s*<\?define QvnActiveSetupEntryGuid [^\n]*||' 'defines no QvnActiveSetupEntryGuid'
  'WiX, no Active Setup GUID' msi/qvnSetupConfig.wxi
  's|\s*<\?define QvnActiveSetupGuid [^\n]*||' 'qvnSetup.wxi: qvnSetupConfig.wxi defines no QvnActiveSetupGuid'
  'WiX, no Active Setup version' msi/qvnSetupConfig.wxi
  's|\s*<\?ifndef var.QvnActiveSetupVersion\?>.*?<\?endif\?>||s' 'defines no QvnActiveSetupVersion'
  'WiX, no folder for the tool' msi/qvnSetupConfig.wxi
  's|\s*<\?define QvnSetupDir [^\n]*||' 'defines no QvnSetupDir'
  'WiX, no package folder' msi/qvnSetupConfig.wxi
  's|\s*<\?define QvnPackageDir [^\n]*||' 'defines no QvnPackageDir'
  'WiX, no Active Setup choice' msi/qvnSetupConfig.wxi
  's|\s*<\?define QvnActiveSetup = [^\n]*||' 'defines no QvnActiveSetup'
  'WiX, an Active Setup choice it does not know' msi/qvnSetupConfig.wxi
  's|(QvnActiveSetup = )"feature"|$1"task"|' 'QvnActiveSetup is feature or none'
)

faults=0
for ((i = 0; i < ${#cases[@]}; i += 4)); do
  name=${cases[i]} example=${cases[i + 1]} edit=${cases[i + 2]} want=${cases[i + 3]}
  family=${example%%/*}
  dir=$work/case$((i / 4))
  mkdir -p "$dir"
  cp "$here/$family/"* "$release/"* "$dir/"
  if [ -n "$edit" ]; then
    perl -0pi -e "$edit" "$dir/${example#*/}"
    if cmp -s "$dir/${example#*/}" "$here/$example"; then
      echo "  FAIL  $name: the substitution changed nothing"
      faults=$((faults + 1))
      continue
    fi
  fi
  status=0
  case "$family" in
    nsis) (cd "$dir" && makensis -NOCD -WX -V2 -DPRODUCT_FILES=../files quorvane.nsi) >"$dir.log" 2>&1 || status=$? ;;
    inno)
      "$root/scripts/wine-run" "$iscc" /O- "/DProductFiles=$(winpath "$work/files")" \
        "$(winpath "$dir/quorvane.iss")" >"$dir.log" 2>&1 || status=$?
      ;;
    msi)
      (cd "$dir" && wixl -D ProductFiles=../files -o quorvane.msi quorvane.wxs qvnSetup.wxs) \
        >"$dir.log" 2>&1 || status=$?
      ;;
  esac
  if [ -z "$want" ] && [ "$status" -eq 0 ]; then
    echo "  ok    $name: builds"
  elif [ -z "$want" ]; then
    echo "  FAIL  $name: does not build:"
    sed 's/^/        /' "$dir.log"
    faults=$((faults + 1))
  elif [ "$status" -eq 0 ]; then
    echo "  FAIL  $name: builds, and should stop with \"$want\""
    faults=$((faults + 1))
  elif grep -qF -- "$want" "$dir.log"; then
    echo "  ok    $name: stops with \"$(grep -F -- "$want" "$dir.log" | head -1 | tr -d '\r')\""
  else
    echo "  FAIL  $name: stops, but without \"$want\":"
    sed 's/^/        /' "$dir.log"
    faults=$((faults + 1))
  fi
done

[ "$faults" -eq 0 ] || { echo "check-defines.sh: $faults case(s) wrong (see $work)"; exit 1; }
rm -rf "$work"
echo "check-defines.sh: every example builds, and each drop-in file stops a build that lacks what it needs"
