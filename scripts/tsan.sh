#!/usr/bin/env bash
# Builds the tests that run threads with ThreadSanitizer into build/tsan and runs those tests. Fails on any race
# report not covered by scripts/tsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${LUMI_TSAN_BUILD:-build/tsan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMI_TSAN=ON -DLUMI_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "${LUMI_JOBS:-$(nproc)}" --target text_tests image_tests vector_codec_tests vector_control_tests
export GSETTINGS_BACKEND=memory
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
status=0
# Each test binary with the filter that picks its threaded tests.
while read -r exe filter; do
  echo "tsan: $exe $filter"
  (cd "$(dirname "$build/$exe")" && "./$(basename "$exe")" --gtest_filter="$filter") || status=1
done <<'LIST'
tests/platform/text/text_tests Text.Threads_*
tests/platform/image/image_tests Concurrency.*
tests/vector/foundation/vector_codec_tests FilterQuartz.LoaderThreads*
tests/vector/controls/vector_control_tests ImageThread.*:ImageListBoxTest.*
LIST
exit $status
