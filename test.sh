#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (clang, ASan + UBSan, in build/check) and runs every test;
# builds the Release configuration as ./run.sh does (g++, every benchmark, warnings as errors, in build/check-release)
# and runs end-to-end sessions against that program; then the threaded tests and the block store's under
# ThreadSanitizer, and the fuzz targets. Each step prints its wall and CPU time.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/steps.sh
scripts/install-deps.sh
build=build/check
jobs=$(nproc)
# The libraries and tests in batches of files, as the Release tree below is built.
configure() { scripts/configure-tests.sh "$build" -DLUMI_UNITY=ON >/dev/null; }
step configure configure
step build cmake --build "$build" -j "$jobs"
export GSETTINGS_BACKEND=memory
# The leak check's thread-stopping tracer now and then crashed at a program's exit, scanning a block of the GL
# driver's dynamic thread-local storage; our tests hold nothing only those blocks point to, so they are not followed.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x /usr/bin/llvm-symbolizer-14 ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
fi
status=0
# The Release and ThreadSanitizer trees build meanwhile at the lowest priority, on the time the tests leave idle
# waiting for displays, timers and each other; what runs on them runs once the others are done.
release=build/check-release
LUMI_WERROR=1 nice -n 19 bash -c '. scripts/steps.sh; step "Release build" scripts/build-release.sh "$1"' _ "$release" \
  >"$build/release-build.log" 2>&1 &
release_build=$!
LUMI_TSAN_STEPS=build nice -n 19 scripts/tsan.sh >"$build/tsan-build.log" 2>&1 &
tsan_build=$!
# Every selection of tests fails when it selects none, so no step passes for its tests having gone.
headless() { (cd "$build" && ctest --output-on-failure --no-tests=error -j "$jobs" -LE display); }
step "headless tests" headless || status=1
# Tests that need an X server: one Xvfb per core, each test given one to itself.
# The large grainy export is driven once, against the Release program below: its subject is how the program a user
# runs answers while it works, and under the sanitizers it took three CPU-minutes.
# So are ten large Saves and one large export whose memory is measured: the sanitized program's pictures come from the
# sanitizer's allocator.
release_only=(EndToEnd.AGrainyPhotoExportedLarge_KeepsItsGrain_AndTheDialogAnswersThroughout
              EndToEnd.TenLargeSaves_TheDialogHoldsWhatItShows_AndAllComesBackOnClosing
              EndToEnd.OneLargeExport_KeepsNoFreedMemoryBesideItsWork)
# Test names as one expression matching each whole, and nothing else.
whole_names() { local IFS='|'; local names="$*"; echo "^(${names//./\\.})\$"; }
step "display tests" scripts/display-tests.sh "$build" -E "$(whole_names "${release_only[@]}")" || status=1
# The program a user runs, driven from outside: the Release build, with the real block store the sanitized one lacks.
release_built=0
wait "$release_build" || release_built=$?
cat "$build/release-build.log"
# The sessions by their whole names, each of which must be there: one renamed would leave the others running alone.
sessions=(EndToEnd.ANewUsersSession "${release_only[@]}")
listed=$(cd "$build" && ctest -N -L display -R "$(whole_names "${sessions[@]}")" | sed -n 's/^ *Test *#[0-9]*: //p')
missing=()
for session in "${sessions[@]}"; do
  grep -qxF "$session" <<<"$listed" || missing+=("$session")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "These end-to-end sessions for the Release program are missing: ${missing[*]}"
  status=1
elif [ "$release_built" -eq 0 ]; then
  LUMI_PROGRAM=$PWD/$release/app/lumitrope step "end-to-end on the Release program" scripts/display-tests.sh "$build" \
    -R "$(whole_names "${sessions[@]}")" || status=1
else
  echo "The Release build failed (see above)."
  status=1
fi
# The tests that run threads again, under ThreadSanitizer.
tsan_built=0
wait "$tsan_build" || tsan_built=$?
cat "$build/tsan-build.log"
if [ "$tsan_built" -eq 0 ]; then
  LUMI_TSAN_STEPS=tests scripts/tsan.sh || status=1
else
  status=1
fi
LUMI_CHECK_BUILD=$build scripts/fuzz.sh 30 || status=1
exit $status
