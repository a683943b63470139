#!/usr/bin/env bash
# tests/check-readme.sh: what the README and the pages of docs/ state that
# the sources also say, kept the same:
# - the version ("qvnSetup N.N.N") is the project's (project() in
#   CMakeLists.txt, which also makes the exe's version resource); the
#   README states it;
# - every snippet marked "<!-- snippet: FILE -->" (the indented block after
#   the mark) is copied from FILE: its lines, without the indent, are lines
#   of FILE in the same order. The README and docs/installers.md each hold
#   snippets of all three example installers (the README its own short
#   ones, docs/installers.md the full ones), and docs/installers.md of the
#   drop-in files that the examples include, where the traps are answered;
# - every relative link of the README, CONTRIBUTING.md and docs/*.md names
#   a file that is there, and its "#anchor" a heading of that file (as
#   GitHub makes the anchor of a heading), so that moving a section between
#   pages cannot leave a link behind.
# Prints every difference; exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
faults=0
fault() { echo "$*" >&2; faults=$((faults + 1)); }

pages=(README.md docs/*.md)
with_snippets=(README.md docs/installers.md)
examples=(examples/inno/quorvane.iss examples/nsis/quorvane.nsi examples/msi/quorvane.wxs)
dropins=(dropin/qvnSetup.iss dropin/qvnSetup.nsh dropin/qvnSetup.wxi)

project=$(sed -n 's/^project(qvnSetup VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for page in "${pages[@]}"; do
  stated=$( (grep -o 'qvnSetup [0-9][0-9]*\.[0-9][0-9]*\.[0-9][0-9]*' "$page" || true) | cut -d' ' -f2 | sort -u)
  if [ "$page" = README.md ] && [ -z "$stated" ]; then
    fault "README.md: states no version; the project is $project"
  elif [ -n "$stated" ] && [ "$stated" != "$project" ]; then
    fault "$page: states the version(s) '${stated//$'\n'/, }', the project is $project"
  fi
done

# Each line of a page's snippets as "NUMBER<TAB>FILE<TAB>LINE".
snippet_lines() {
  awk '
    /^<!-- snippet: [^ ]+ -->$/ { n++; file = $3; next }
    file != "" && /^    / { print n "\t" file "\t" substr($0, 5); next }
    file != "" && /^$/ { next }
    { file = "" }' "$1"
}
total=0
for page in "${pages[@]}"; do
  snippets=$(snippet_lines "$page")
  count=$(cut -f1 <<<"$snippets" | sort -u | grep -c . || true)
  total=$((total + count))
  for must in "${with_snippets[@]}"; do
    [ "$page" = "$must" ] || continue
    for example in "${examples[@]}"; do
      cut -f2 <<<"$snippets" | grep -qxF "$example" || fault "$page: no marked snippet of $example"
    done
  done
  if [ "$page" = docs/installers.md ]; then
    for dropin in "${dropins[@]}"; do
      cut -f2 <<<"$snippets" | grep -qxF "$dropin" || fault "$page: no marked snippet of $dropin"
    done
  fi
  [ "$count" -gt 0 ] || continue
  current='' file='' after=0
  while IFS=$'\t' read -r n name line; do
    [ -n "$n" ] || continue
    if [ "$n" != "$current" ]; then
      current=$n file=$name after=0
      [ -f "$file" ] || fault "$page: snippet $n names $file, which is missing"
    fi
    [ -f "$file" ] || continue
    # Each line looked for after the one found before it.
    found=$(awk -v from="$after" -v want="$line" 'NR > from && $0 == want { print NR; exit }' "$file")
    if [ -z "$found" ]; then
      fault "$page: snippet $n: not a line of $file (in this order): $line"
    else
      after=$found
    fi
  done <<<"$snippets"
done

# GitHub's anchor of each heading: lower case, no punctuation but "-" and
# "_", a space a "-"; a repeated one gets "-1", "-2"...
anchors() {
  awk '
    /^#+ / {
      text = tolower($0)
      sub(/^#+ +/, "", text)
      gsub(/[^a-z0-9 _-]/, "", text)
      gsub(/ /, "-", text)
      if (text in seen) { seen[text]++; print text "-" seen[text] } else { seen[text] = 0; print text }
    }' "$1"
}
# Each relative link of a page as "TARGET|ANCHOR", from the text only
# (not from an indented block, where a link is no link).
links() {
  awk '
    /^    / { next }
    {
      rest = $0
      while (match(rest, /\]\([^)]+\)/)) {
        target = substr(rest, RSTART + 2, RLENGTH - 3)
        rest = substr(rest, RSTART + RLENGTH)
        if (target ~ /^[a-z]+:/) continue
        anchor = ""
        if (index(target, "#") > 0) {
          anchor = substr(target, index(target, "#") + 1)
          target = substr(target, 1, index(target, "#") - 1)
        }
        print target "|" anchor
      }
    }' "$1"
}
for page in "${pages[@]}" CONTRIBUTING.md; do
  # "|", not a tab: a tab is white space to read, and a link to a heading
  # of its own page has an empty target.
  while IFS='|' read -r target anchor; do
    if [ -z "$target" ]; then
      file=$page
    else
      file=$(dirname "$page")/$target
      file=$(realpath -m --relative-to=. "$file")
    fi
    if [ ! -e "$file" ]; then
      fault "$page: links to $target, which is missing"
    elif [ -n "$anchor" ] && [ -f "$file" ] && ! anchors "$file" | grep -qxF "$anchor"; then
      fault "$page: links to $target#$anchor, a heading $file does not have"
    fi
  done < <(links "$page")
done

[ "$faults" -eq 0 ] || exit 1
echo "README.md and docs/: version $project; $total snippet(s), each copied from its file; every link leads somewhere"
