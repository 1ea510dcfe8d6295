#!/usr/bin/env bash
# Configures the test tree (default build/check): clang with AddressSanitizer and UndefinedBehaviorSanitizer, the
# libraries also carrying the fuzzer's coverage hooks, so the tests and the fuzz targets share one compile of them.
# Further arguments go to cmake (for example -DCMAKE_CXX_COMPILER_LAUNCHER=ccache for a developer's own tree).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/check}
shift || true
# Line tables only: reports still name file and line, and compiling and linking take less than with full debug
# information. -O1 would save clang little compile time here but cost the fuzz targets about half their runs.
flags="-O2 -gline-tables-only -DNDEBUG"
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DLUMI_SANITIZE=ON -DLUMI_FUZZ=ON -DLUMI_BUILD_TESTS=ON "$@"
