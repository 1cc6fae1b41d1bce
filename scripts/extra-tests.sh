#!/usr/bin/env bash
# Run by test.sh after the unit tests: every fuzz target for a short, bounded time (20 s each,
# all at once; VELORA_FUZZ_SECONDS changes it). A longer run: fuzz/run.sh SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "=== fuzz: build and short run"
# The short run is seeded so that it can be repeated; fuzz/run.sh alone explores afresh.
export VELORA_FUZZ_SEED=${VELORA_FUZZ_SEED:-1}
fuzz/run.sh "${VELORA_FUZZ_SECONDS:-20}"
