# Sourced by the test scripts: `step NAME COMMAND...` runs the command and prints how long it took, wall and CPU
# (user + system of everything it ran), so a CI log shows where the time goes. Answers the command's status.
step() {
  local name=$1
  shift
  local report status=0
  report=$(mktemp)
  local TIMEFORMAT='%R %U %S'
  { time "$@" 2>&3 3>&-; } 3>&2 2>"$report" || status=$?
  awk -v name="$name" '{ printf "== %s: %.2f min wall, %.2f CPU-min (user %.2f, system %.2f)\n",
    name, $1 / 60, ($2 + $3) / 60, $2 / 60, $3 / 60 }' "$report"
  rm -f "$report"
  return $status
}
