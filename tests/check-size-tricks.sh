#!/usr/bin/env bash
# tests/check-size-tricks.sh MAP: each trick that keeps the release small
# (CMakeLists.txt, QVN_RELEASE) still keeps out what it is there for, told
# by the link map of qvnSetup.exe. A toolchain that makes one stop working
# fails here with the trick's name, rather than at the size limit later.
set -euo pipefail
map=$1
[ -s "$map" ] || { echo "check-size-tricks: no link map $map" >&2; exit 2; }

# The library members the link took (the map's first part), and the
# sections it placed (its last).
members=$(sed -n '1,/^Discarded input sections/p' "$map")
placed=$(sed -n '/^Linker script and memory map/,$p' "$map")

status=0
# trick, and a library member it keeps out of the link
absent_member() {
  if grep -qF "($2)" <<<"$members"; then
    echo "check-size-tricks: $1 no longer keeps $2 out of the link" >&2
    status=1
  fi
}
absent_member "cmake/no_extern_string.h (std::string instantiated where it is used)" string-inst.o
absent_member "src/driver/runtime_errors.cc (the library's __throw_* helpers)" functexcept.o
absent_member "src/driver/runtime_errors.cc (the library's __throw_* helpers)" cow-stdexcept.o
absent_member "-fno-threadsafe-statics" guard.o
absent_member "--defsym __verbose_terminate_handler=abort" vterminate.o
absent_member "--defsym __verbose_terminate_handler=abort" cp-demangle.o

# -fno-rtti: type information only for what is thrown, the tool's
# exception classes (Exception and the E-prefixed ones).
rtti=$(grep -oE '_ZTIN3qvn[0-9]+[A-Za-z0-9_]+' <<<"$placed" | sort -u |
  grep -vE '^_ZTIN3qvn[0-9]+(E[A-Z][A-Za-z0-9]*|Exception)E$' || true)
if [ -n "$rtti" ]; then
  echo "check-size-tricks: -fno-rtti no longer keeps out the type information of" $rtti >&2
  status=1
fi
exit $status
