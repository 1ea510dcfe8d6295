#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration and starts Lumitrope.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DLUMI_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -x build/release/app/lumitrope ]; then
  exec build/release/app/lumitrope "$@"
else
  echo "The build ended without build/release/app/lumitrope: there is nothing to start." >&2
  exit 1
fi
