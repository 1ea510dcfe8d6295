#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (ASan + UBSan) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMI_SANITIZE=ON -DLUMI_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
export GSETTINGS_BACKEND=memory
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)" -LE display) || status=1
# Tests that need an X server get their own Xvfb.
if (cd "$build" && ctest -N -L display | grep -q 'Total Tests: [1-9]'); then
  (cd "$build" && xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -L display) || status=1
fi
# The tests that run threads again, under ThreadSanitizer.
if [ -x scripts/tsan.sh ]; then
  scripts/tsan.sh || status=1
fi
if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh 30 || status=1
fi
exit $status
