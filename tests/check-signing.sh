#!/usr/bin/env bash
# tests/check-signing.sh CHECKER PACKAGE WORK: the signed release. Makes a
# throwaway code-signing certificate and key (password-protected) in a
# folder of its own that is removed on every path, never kept, and makes
# the release signed with it by scripts/package, in WORK and without network
# (a network namespace of its own: no time-stamp server, no revocation list
# is reached): once from a PKCS#12 file with the password in a file, once
# from PEM files with the password on standard input. Checks that:
# - no command that scripts/package ran had the password on its command
#   line (osslsigncode is a recorder in front of the real one);
# - both releases are the same bytes (the signing time is the commit's);
# - the exe and the DLL verify against the certificate, and a changed byte
#   makes the exe fail to verify;
# - without its signature each is the unsigned build byte for byte, and
#   the archive holds the signed ones;
# - a wrong password fails the package;
# - the signed exe runs under Wine (a throwaway prefix in WORK) as an
#   installer runs it and has exactly an install's effects (CHECKER,
#   qvn_installer_check.exe, with the demo's qvn.bpl, PACKAGE).
# Needs root (for the network namespace). Exit status 0 when every check
# holds.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
usage='usage: check-signing.sh CHECKER PACKAGE WORK'
checker=${1:?$usage} package=${2:?$usage} work=${3:?$usage}
if [ "$(id -u)" -ne 0 ]; then
  echo "check-signing.sh: needs root, to run scripts/package without network (unshare -n)" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$work/wineprefix
keys=$(mktemp -d "${TMPDIR:-/tmp}/qvn-signing.XXXXXX")
trap 'rm -rf "$keys"; "$root/scripts/wine-prefix" stop "$prefix" || true' EXIT
chmod 700 "$keys"

faults=0
fail() {
  echo "  FAIL  $*"
  faults=$((faults + 1))
}
ok() { echo "  ok    $*"; }

password=$(openssl rand -hex 16)
printf '%s\n' "$password" >"$keys/password"
openssl req -x509 -newkey rsa:2048 -days 2 -subj "/CN=qvnSetup throwaway test signer" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
  -keyout "$keys/key.pem" -out "$keys/cert.pem" -passout "file:$keys/password" 2>/dev/null
# (openssl reads a second line for the second password when both name one
# file.)
cp "$keys/password" "$keys/password-again"
openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/key.p12" \
  -passin "file:$keys/password" -passout "file:$keys/password-again"

# osslsigncode, as scripts/package finds it on the PATH, records each
# command line before it runs the real one.
real=$(command -v osslsigncode)
mkdir "$keys/bin"
cat >"$keys/bin/osslsigncode" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$keys/command-lines"
exec "$real" "\$@"
EOF
chmod +x "$keys/bin/osslsigncode"
package() { PATH=$keys/bin:$PATH unshare -n scripts/package "$@"; }

echo "> scripts/package --pkcs12 ... --password-file FILE"
package --pkcs12 "$keys/key.p12" --password-file "$keys/password" --ca "$keys/cert.pem" \
  --dist "$work/dist-pkcs12" "$work/build-pkcs12" || fail "signing from a PKCS#12 file failed"
echo "> scripts/package --cert ... --key ... --password-file - (the password on standard input)"
package --cert "$keys/cert.pem" --key "$keys/key.pem" --password-file - --ca "$keys/cert.pem" \
  --dist "$work/dist-pem" "$work/build-pem" <"$keys/password" || fail "signing from PEM files failed"
echo "> scripts/package with a wrong password"
if echo wrong | package --pkcs12 "$keys/key.p12" --password-file - --ca "$keys/cert.pem" \
  --dist "$work/dist-wrong" "$work/build-wrong" >"$work/wrong.log" 2>&1; then
  fail "a wrong password did not fail the package"
elif grep -q 'could not sign qvnSetup.exe' "$work/wrong.log"; then
  ok "a wrong password fails the package: $(grep -m1 'could not sign' "$work/wrong.log")"
else
  fail "with a wrong password the package failed, but not in signing: $(cat "$work/wrong.log")"
fi

if grep -qF -- "$password" "$keys/command-lines"; then
  fail "the password was on a command line of osslsigncode"
elif grep -q '^sign .*-readpass' "$keys/command-lines"; then
  ok "osslsigncode signed $(grep -c '^sign ' "$keys/command-lines") times, the password never on its command line"
else
  fail "osslsigncode was not given the password through -readpass"
fi

version=$(sed -n 's/^project(qvnSetup VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=qvnSetup-$version.zip
dist=$work/dist-pkcs12
for f in qvnSetup.exe qvnidecheck.dll "$zip"; do
  if cmp -s "$dist/$f" "$work/dist-pem/$f"; then
    ok "$f: the same bytes signed from either form of the key"
  else
    fail "$f differs between the two signed releases"
  fi
done
for f in qvnSetup.exe qvnidecheck.dll; do
  if osslsigncode verify -ignore-cdp -CAfile "$keys/cert.pem" -in "$dist/$f" >"$work/verify-$f.log" 2>&1; then
    ok "$f: its signature verifies"
  else
    fail "$f: its signature does not verify (see $work/verify-$f.log)"
  fi
  osslsigncode remove-signature -in "$dist/$f" -out "$work/$f.stripped" >/dev/null
  if cmp -s "$work/$f.stripped" "$work/build-pkcs12/unsigned/$f"; then
    ok "$f: without its signature, the unsigned bytes"
  else
    fail "$f: without its signature, not the unsigned bytes"
  fi
  if cmp -s "$dist/$f" "$work/build-pkcs12/unsigned/$f"; then fail "$f is not signed"; fi
done
# One byte of the code changed: the signature must no longer hold.
cp "$dist/qvnSetup.exe" "$work/changed.exe"
printf '\x90' | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc status=none
if osslsigncode verify -ignore-cdp -CAfile "$keys/cert.pem" -in "$work/changed.exe" >/dev/null 2>&1; then
  fail "a changed byte still verifies"
else
  ok "a changed byte fails to verify"
fi
mkdir "$work/unzipped"
(cd "$work/unzipped" && unzip -q "$dist/$zip")
for f in qvnSetup.exe qvnidecheck.dll; do
  cmp -s "$work/unzipped/qvnSetup-$version/$f" "$dist/$f" || fail "$zip does not hold the signed $f"
done
(cd "$work/unzipped/qvnSetup-$version" && sha256sum --quiet -c SHA256SUMS) || fail "$zip: SHA256SUMS"

echo "> the signed qvnSetup.exe under Wine"
export WINEPREFIX=$prefix
"$root/scripts/wine-prefix" boot "$prefix"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
run() { "$root/scripts/wine-run" "$@"; }
app='C:\Program Files\Quorvane'
mkdir -p "$prefix/drive_c/Program Files/Quorvane"
cp "$dist/qvnSetup.exe" "$prefix/drive_c/Program Files/Quorvane/"
# The product's files in place before the state is taken: the install is
# then expected to add nothing of its own (an empty payload) but the tool's
# changes.
run "$checker" payload "$app" "$(winpath "$package")"
run "$checker" ides "$(winpath "$work/before.snap")"
mkdir "$work/nothing"
run "$checker" run-tool "$app\\qvnSetup.exe" Automatic "$app\\Lib" "$app\\Help" || faults=$((faults + 1))
run "$checker" check installed "$(winpath "$work/before.snap")" "$(winpath "$work/nothing")" ||
  faults=$((faults + 1))

if [ "$faults" -gt 0 ]; then
  echo "check-signing.sh: $faults check(s) failed (see $work)"
  exit 1
fi
"$root/scripts/wine-prefix" stop "$prefix"
rm -rf "$work"
echo "check-signing.sh: the signed release verifies, strips back to the unsigned bytes and runs"
