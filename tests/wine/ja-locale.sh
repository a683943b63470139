#!/usr/bin/env bash
# ja-locale.sh DIR: compiles glibc's ja_JP.UTF-8 locale into DIR, for Wine
# runs with LC_ALL=ja_JP.UTF-8 LOCPATH=DIR. Wine takes the ANSI code page
# (932) from the locale's name alone, but turns Japanese file names into
# Unix ones only when glibc has the locale, which few machines have built.
set -euo pipefail
dir=${1:?usage: ja-locale.sh DIR}
mkdir -p "$dir"
# localedef exits with 1 over mere warnings; the built locale is what counts.
localedef -i ja_JP -f UTF-8 "$dir/ja_JP.UTF-8" >/dev/null 2>&1 || true
test -f "$dir/ja_JP.UTF-8/LC_CTYPE" || { echo "ja-locale.sh: could not build ja_JP.UTF-8 in $dir" >&2; exit 1; }
LOCPATH=$dir LC_ALL=ja_JP.UTF-8 locale charmap
