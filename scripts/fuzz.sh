#!/usr/bin/env bash
# Builds the libFuzzer targets in the test tree (build/check unless LUMI_CHECK_BUILD names another, configured by
# scripts/configure-tests.sh) and runs each for the given seconds (default 30), as many at once as there are cores;
# each keeps its own time and memory limits. Fails when any target finds a crash; the input is left in
# <tree>/fuzz/artifacts/<target>/.
set -euo pipefail
seconds=${1:-30}
cd "$(dirname "$0")/.."
. scripts/steps.sh
build=${LUMI_CHECK_BUILD:-build/check}
jobs=${LUMI_JOBS:-$(nproc)}
if [ ! -f "$build/CMakeCache.txt" ]; then
  scripts/configure-tests.sh "$build" >/dev/null
fi
step "fuzz build" cmake --build "$build" --target lumi_fuzzers -j "$jobs"
out=$build/fuzz
# Freed blocks wait in the sanitizer's quarantine (256 MB by default) and would count against the memory limits.
export ASAN_OPTIONS="quarantine_size_mb=32${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
failed=$(mktemp)
trap 'rm -f "$failed"' EXIT

fuzz_one() {
  local name=$1 exe=$2 seeds=$3 limit=${4:-2048}
  local corpus="$out/corpus/$name" artifacts="$out/artifacts/$name" log="$out/$name.log"
  local seedDirs
  mkdir -p "$corpus" "$artifacts"
  IFS=';' read -ra seedDirs <<< "$seeds"
  echo "fuzzing $name for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb="$limit" -malloc_limit_mb="$limit" \
      -max_len=65536 -artifact_prefix="$artifacts/" "$corpus" "${seedDirs[@]}" >"$log" 2>&1; then
    { tail -n 60 "$log"; echo "fuzz target $name failed: see $log and $artifacts/"; }
    echo "$name" >>"$failed"
  else
    echo "$name: $(grep -E '^(#[0-9]+\s+DONE|Done [0-9]+ runs)' "$log" | tail -n 1 || true)"
  fi
}

run_all() {
  local running=0 name exe seeds limit
  if ! grep -q . "$out/fuzzers.txt"; then
    echo "no fuzz targets are listed in $out/fuzzers.txt"
    return 1
  fi
  while IFS=$'\t' read -r name exe seeds limit; do
    [ -n "$name" ] || continue
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    fuzz_one "$name" "$exe" "$seeds" "$limit" &
    running=$((running + 1))
  done < "$out/fuzzers.txt"
  wait
}
step "fuzz run" run_all
if [ -s "$failed" ]; then
  echo "fuzz targets failed: $(tr '\n' ' ' <"$failed")"
  exit 1
fi
