#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
# The fuzz targets, each for a short bounded time.
if [ -f "$here/scripts/fuzz.sh" ]; then
  bash "$here/scripts/fuzz.sh"
fi
cd "$here/build"
ctest --output-on-failure -j "$(nproc)"
