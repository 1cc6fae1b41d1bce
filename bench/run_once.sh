#!/bin/sh
# Runs one benchmark executable briefly (each case for a moment only: the numbers mean
# nothing here) to show that every case runs and the report is printed.
#
#   run_once.sh BENCHMARK [TEXT]    TEXT: a line the report must hold (the ratio table's head)
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" --benchmark_min_time=0.001 >"$out" 2>&1
code=$?
cat "$out"
[ "$code" -eq 0 ] || { echo "FAIL: exit code $code"; exit 1; }
if [ $# -ge 2 ]; then
  grep -q -- "$2" "$out" || { echo "FAIL: no '$2' in the report"; exit 1; }
fi
echo "ok"
