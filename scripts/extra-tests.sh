#!/usr/bin/env bash
# Run by test.sh after the unit tests: every fuzz target for a short, bounded time (20 s each,
# all at once; VELORA_FUZZ_SECONDS changes it). A longer run: fuzz/run.sh SECONDS.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "=== fuzz: build and short run"
fuzz/run.sh "${VELORA_FUZZ_SECONDS:-20}"
