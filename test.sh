#!/usr/bin/env bash
# Installs what is missing, builds the engine twice (release, and with ASan + UBSan) and runs
# every test headless.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs=$(nproc)
for preset in default asan; do
  echo "=== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== test: $preset"
  ctest --preset "$preset" -j "$jobs"
done
if [ -x scripts/extra-tests.sh ]; then
  scripts/extra-tests.sh
fi
