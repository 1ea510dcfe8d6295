#!/usr/bin/env bash
# Runs the tests that need an X server (label display) in the given tree (default build/check): one Xvfb per core,
# and ctest gives each test one of them to itself. Further arguments go to ctest.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/check}
shift || true
jobs=${LUMI_JOBS:-$(nproc)}
# A desktop settings daemon's warnings would end the sanitized tests; run alone, the script sets what test.sh sets.
export GSETTINGS_BACKEND=${GSETTINGS_BACKEND:-memory}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
numbers=()
# The displays' list is this run's own: two runs in one tree would otherwise hand their tests each other's displays.
spec=$(mktemp --suffix=.json)
stop() {
  kill "${pids[@]}" 2>/dev/null
  wait "${pids[@]}" 2>/dev/null
  rm -f "$spec"
}
trap stop EXIT
for ((i = 0; i < jobs; i++)); do
  out=$(mktemp)
  Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp >"$out" 2>/dev/null &
  pids+=($!)
  t=0
  while [ ! -s "$out" ] && [ $t -lt 600 ]; do sleep 0.1; t=$((t + 1)); done
  numbers+=("$(cat "$out")")
  rm -f "$out"
  if [ -z "${numbers[-1]}" ]; then
    echo "Xvfb did not start"
    exit 1
  fi
done
list=$(printf '{"id": "%s", "slots": 1}, ' "${numbers[@]}")
printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": [%s]}]}\n' "${list%, }" >"$spec"
# A selection that selects no test fails: a test renamed or gone must not leave a step passing with nothing run.
cd "$build" && DISPLAY=":${numbers[0]}" ctest --output-on-failure --no-tests=error -L display -j "$jobs" \
  --resource-spec-file "$spec" "$@"
