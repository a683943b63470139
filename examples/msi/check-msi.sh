#!/usr/bin/env bash
# examples/msi/check-msi.sh MSI: checks where and how a built package runs
# qvnSetup.exe, from its InstallExecuteSequence, CustomAction and File
# tables (msiinfo export). The tool's actions are the custom actions that
# run a file named qvnSetup.exe (type 18); one whose command line has a
# package folder is an install action, one with the target code alone an
# uninstall action. It fails when:
# - an action of the tool is not deferred (an immediate one runs before any
#   file is in place, or after the uninstall's files are gone), runs
#   asynchronously, or is not in the sequence;
# - install or uninstall has not exactly one action as the local system
#   account (not impersonated) and one impersonated;
# - an install action is not between InstallFiles and InstallFinalize, or
#   its condition names "Installed" (a repair puts back the shipped help
#   files without the tool's lines) or not REMOVE;
# - an uninstall action is not between InstallInitialize and RemoveFiles,
#   or its condition does not name REMOVE and UPGRADINGPRODUCTCODE;
# - an install action's folder is not quoted, or ends in a bracketed
#   folder property (those end in a backslash);
# - RemoveExistingProducts is not right after InstallValidate.
# Prints every fault; exit status 0 when there is none, 1 when there is.
set -euo pipefail
msi=${1:?usage: check-msi.sh MSI}
tables=$(mktemp -d)
trap 'rm -rf "$tables"' EXIT
for table in InstallExecuteSequence CustomAction File; do
  # Three heading lines, then one row a line, fields separated by tabs.
  msiinfo export "$msi" "$table" | tr -d '\r' | tail -n +4 >"$tables/$table"
done

awk -F'\t' -v name="$msi" '
  FILENAME ~ /InstallExecuteSequence$/ { seq[$1] = $3; cond[$1] = $2; order[n++] = $1; next }
  FILENAME ~ /File$/ {
    # FileName is "SHORT|long" or just the name.
    long = $3; sub(/.*\|/, "", long)
    if (tolower(long) == "qvnsetup.exe") tool_file[$1] = 1
    next
  }
  FILENAME ~ /CustomAction$/ { type[$1] = $2; source[$1] = $3; target[$1] = $4; ca[m++] = $1 }
  function fault(text) { print name ": " text; faults++ }
  function between(a, lo, hi) { return (a in seq) && seq[a] > seq[lo] && seq[a] < seq[hi] }
  END {
    split("InstallValidate InstallInitialize RemoveFiles InstallFiles InstallFinalize", std, " ")
    for (i in std)
      if (!(std[i] in seq)) fault("no " std[i] " in InstallExecuteSequence")
    if (faults) exit 1
    for (i = 0; i < m; i++) {
      a = ca[i]
      t = type[a] + 0
      if (t % 64 != 18 || !(source[a] in tool_file)) continue
      words = split(target[a], w, " ")
      kind = words > 1 ? "install" : "uninstall"
      account = int(t / 2048) % 2 ? "system" : "user"
      count[kind " " account]++
      list = list " " a " (" kind ", " account ", " (a in seq ? seq[a] : "unsequenced") ")"
      if (!(a in seq)) fault(a ": not in InstallExecuteSequence, so it never runs")
      if (int(t / 1024) % 2 == 0)
        fault(a ": type " t " is immediate, not deferred")
      else if (int(t / 256) % 4 != 0)
        fault(a ": type " t " is a rollback or commit action, not a plain deferred one")
      if (int(t / 128) % 2) fault(a ": type " t " runs asynchronously")
      c = cond[a]
      if (kind == "install") {
        if ((a in seq) && !between(a, "InstallFiles", "InstallFinalize"))
          fault(a ": at " seq[a] ", not between InstallFiles (" seq["InstallFiles"] ") and InstallFinalize (" seq["InstallFinalize"] ")")
        if (c ~ /(^|[^A-Za-z_.])Installed([^A-Za-z_.]|$)/)
          fault(a ": its condition names Installed: a repair would lose the help lines: " c)
        if (c !~ /REMOVE/) fault(a ": its condition does not leave out the uninstall (REMOVE): " c)
        # Every argument after the target code a quoted folder whose
        # last character is not that of a folder property.
        rest = target[a]; sub(/^[^ ]+ /, "", rest)
        if (rest !~ /^("[^"]*[^]"]")( "[^"]*[^]"]")*$/)
          fault(a ": a folder is unquoted or ends in a folder property (with its backslash): " target[a])
      } else {
        if ((a in seq) && !between(a, "InstallInitialize", "RemoveFiles"))
          fault(a ": at " seq[a] ", not between InstallInitialize (" seq["InstallInitialize"] ") and RemoveFiles (" seq["RemoveFiles"] ")")
        if (c !~ /REMOVE/ || c !~ /UPGRADINGPRODUCTCODE/)
          fault(a ": its condition does not name REMOVE and UPGRADINGPRODUCTCODE: " c)
      }
    }
    split("install uninstall", kinds, " ")
    for (k in kinds)
      for (acc = 0; acc < 2; acc++) {
        key = kinds[k] " " (acc ? "user" : "system")
        if (count[key] + 0 != 1)
          fault((count[key] + 0) " " kinds[k] " action(s) as the " (acc ? "installing user (impersonated)" : "system account (not impersonated)") ", not one")
      }
    if (!("RemoveExistingProducts" in seq))
      fault("no RemoveExistingProducts: a new version would not remove the old one")
    else {
      r = seq["RemoveExistingProducts"]
      if (r <= seq["InstallValidate"] || r >= seq["InstallInitialize"])
        fault("RemoveExistingProducts at " r ", not right after InstallValidate (" seq["InstallValidate"] ")")
      for (j = 0; j < n; j++)
        if (seq[order[j]] > seq["InstallValidate"] && seq[order[j]] < r)
          fault("RemoveExistingProducts at " r ", not right after InstallValidate: " order[j] " at " seq[order[j]] " comes between")
    }
    if (faults) exit 1
    print name ": the tool runs as meant:" list "; RemoveExistingProducts at " r
  }' "$tables/InstallExecuteSequence" "$tables/File" "$tables/CustomAction"
