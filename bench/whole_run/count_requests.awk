# Counts the wineserver requests of each run that bench/whole_run.cc's
# "count" mode marked in a +server trace, by request name, and prints them
# side by side: one column per run, the names in the order of the first
# column's counts, and the tool's over its work floor's, install and
# uninstall. A run's requests are those of its main thread and of every
# thread that thread made, between its mark and the next end mark.
function flush_run() {
  if (label == "") return
  runs[++nruns] = label
  label = ""
}
/create_event\( .*name=L"qvncount:/ {
  match($0, /name=L"qvncount:[^"]*"/)
  mark = substr($0, RSTART + 16, RLENGTH - 17)
  if (mark == "end") { flush_run(); delete tids; next }
  split(mark, part, ":")
  label = part[1]
  delete tids
  tids[part[2]] = 1
  next
}
label != "" {
  tid = substr($0, 1, 4)
  if (!(tid in tids)) next
  rest = substr($0, 7)
  if (rest ~ /^new_thread\(\) = 0/ && match(rest, /tid=[0-9a-f]+/))
    tids[sprintf("%04s", substr(rest, RSTART + 4, RLENGTH - 4))] = 1
  # A request, not its reply or a note such as *fd*.
  if (rest !~ /^[a-z_0-9]+\( / ) next
  name = substr(rest, 1, index(rest, "(") - 1)
  count[label, name]++
  total[label]++
  names[name] = 1
}
END {
  flush_run()
  printf "%-28s", "request"
  for (r = 1; r <= nruns; ++r) printf " %21s", runs[r]
  printf "\n"
  n = 0
  for (name in names) order[++n] = name
  # By the first run's count, then by name.
  for (i = 2; i <= n; ++i)
    for (j = i; j > 1; --j) {
      a = order[j - 1]; b = order[j]
      ka = count[runs[1], a] + 0; kb = count[runs[1], b] + 0
      if (ka > kb || (ka == kb && a <= b)) break
      order[j - 1] = b; order[j] = a
    }
  for (i = 1; i <= n; ++i) {
    printf "%-28s", order[i]
    for (r = 1; r <= nruns; ++r) printf " %21d", count[runs[r], order[i]]
    printf "\n"
  }
  printf "%-28s", "all"
  for (r = 1; r <= nruns; ++r) printf " %21d", total[runs[r]]
  printf "\n"
  floor_install = total["work-floor-install"]; floor_uninstall = total["work-floor-uninstall"]
  if (floor_install > 0 && floor_uninstall > 0)
    printf "requests of the tool over its work floor's: install x%.3f, uninstall x%.3f\n", \
      total["tool-install"] / floor_install, total["tool-uninstall"] / floor_uninstall
}
