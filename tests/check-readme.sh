#!/usr/bin/env bash
# tests/check-readme.sh: what the README states that the sources also say,
# kept the same:
# - the version ("qvnSetup N.N.N") is the project's (project() in
#   CMakeLists.txt, which also makes the exe's version resource);
# - every snippet marked "<!-- snippet: FILE -->" (the indented block after
#   the mark) is copied from FILE: its lines, without the indent, are lines
#   of FILE in the same order.
# Prints every difference; exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
faults=0

project=$(sed -n 's/^project(qvnSetup VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stated=$( (grep -o 'qvnSetup [0-9][0-9]*\.[0-9][0-9]*\.[0-9][0-9]*' README.md || true) | cut -d' ' -f2 | sort -u)
if [ "$stated" != "$project" ]; then
  echo "README.md: states the version(s) '${stated//$'\n'/, }', the project is $project" >&2
  faults=$((faults + 1))
fi

# Each line of a snippet as "NUMBER<TAB>FILE<TAB>LINE".
snippets=$(awk '
  /^<!-- snippet: [^ ]+ -->$/ { n++; file = $3; next }
  file != "" && /^    / { print n "\t" file "\t" substr($0, 5); next }
  file != "" && /^$/ { next }
  { file = "" }' README.md)
count=$(cut -f1 <<<"$snippets" | sort -u | grep -c . || true)
[ "$count" -gt 0 ] || { echo "README.md: no marked snippets" >&2; faults=$((faults + 1)); }
file='' after=0
while IFS=$'\t' read -r n name line; do
  [ -n "$n" ] || continue
  if [ "$n" != "${current:-}" ]; then
    current=$n file=$name after=0
    [ -f "$file" ] || { echo "README.md: snippet $n names $file, which is missing" >&2; faults=$((faults + 1)); }
  fi
  [ -f "$file" ] || continue
  # Each line looked for after the one found before it.
  found=$(awk -v from="$after" -v want="$line" 'NR > from && $0 == want { print NR; exit }' "$file")
  if [ -z "$found" ]; then
    echo "README.md: snippet $n: not a line of $file (in this order): $line" >&2
    faults=$((faults + 1))
  else
    after=$found
  fi
done <<<"$snippets"

[ "$faults" -eq 0 ] || exit 1
echo "README.md: version $project; $count snippet(s), each copied from its file"
