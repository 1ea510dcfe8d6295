#!/usr/bin/env bash
# Configures the test tree (default build/check): clang with AddressSanitizer and UndefinedBehaviorSanitizer, the
# libraries also carrying the fuzzer's coverage hooks, so the tests and the fuzz targets share one compile of them.
# Further arguments go to cmake (for example -DCMAKE_CXX_COMPILER_LAUNCHER=ccache for a developer's own tree).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/check}
shift || true
# -O1 with line tables only: the sanitizers' advice, and most of the compile and link time of -O2 -g goes; reports
# still name file and line.
flags="-O1 -gline-tables-only -DNDEBUG"
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DLUMI_SANITIZE=ON -DLUMI_FUZZ=ON -DLUMI_BUILD_TESTS=ON "$@"
