#!/usr/bin/env bash
# Configures and builds the Release configuration (g++, as ./run.sh builds it) in the given tree (default
# build/release); further arguments go to the build (./run.sh passes --target lumitrope, CI builds everything, the
# benchmarks with it). LUMI_WERROR=1 makes warnings errors, as CI builds it. The libraries are compiled in batches of
# files, in about half the time each file alone takes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
shift || true
werror=OFF
if [ "${LUMI_WERROR:-0}" = 1 ]; then werror=ON; fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMI_BUILD_TESTS=OFF -DLUMI_UNITY=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror" >/dev/null
cmake --build "$build" -j "${LUMI_JOBS:-$(nproc)}" "$@"
