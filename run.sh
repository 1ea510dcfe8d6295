#!/usr/bin/env bash
# Installs what is missing, builds the program in the Release configuration and starts Lumitrope. The benchmarks
# build with `cmake --build build/release`.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build-release.sh build/release --target lumitrope
if [ -x build/release/app/lumitrope ]; then
  exec build/release/app/lumitrope "$@"
else
  echo "The build ended without build/release/app/lumitrope: there is nothing to start." >&2
  exit 1
fi
