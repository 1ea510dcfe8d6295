#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build/fuzz and runs each for the given seconds (default 30).
# Fails when any target finds a crash; the input is left in build/fuzz/artifacts/<target>/.
set -euo pipefail
seconds=${1:-30}
cd "$(dirname "$0")/.."
build=build/fuzz
CC=clang-14 CXX=clang++-14 cmake -S fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target lumi_fuzzers -j "${LUMI_JOBS:-$(nproc)}"
# Freed blocks wait in the sanitizer's quarantine (256 MB by default) and would count against the memory limits.
export ASAN_OPTIONS="quarantine_size_mb=32${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
status=0
while IFS=$'\t' read -r name exe seeds limit; do
  [ -n "$name" ] || continue
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  IFS=';' read -ra seedDirs <<< "$seeds"
  echo "fuzzing $name for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb="${limit:-2048}" \
      -malloc_limit_mb="${limit:-2048}" -max_len=65536 \
      -artifact_prefix="$artifacts/" "$corpus" "${seedDirs[@]}" >"$build/$name.log" 2>&1; then
    tail -n 60 "$build/$name.log"
    echo "fuzz target $name failed: see $build/$name.log and $artifacts/"
    status=1
  else
    grep -E '^(#[0-9]+\s+DONE|Done [0-9]+ runs)' "$build/$name.log" | tail -n 1 || true
  fi
done < "$build/fuzzers.txt"
exit $status
