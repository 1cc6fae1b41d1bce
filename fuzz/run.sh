#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset: clang, libFuzzer, ASan + UBSan) and runs every
# one of them at the same time for SECONDS seconds (default 20) over its seed corpus.
#
#   fuzz/run.sh [SECONDS] [TARGET...]      e.g. fuzz/run.sh 3600 pack_v6_fuzzer
#
# New inputs go to build/fuzz/work/<target>/ (kept between runs, so a longer run goes on where
# the last one stopped); the seeds in fuzz/corpus/<target>/ are only read. A crash, a hang
# (an input taking more than 10 s), an allocation of more than 1 GiB, a leak or a sanitizer
# report leaves the input in build/fuzz/findings/<target>/ and makes the script fail.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
build=$(realpath -m "${VELORA_FUZZ_BUILD:-build/fuzz}")  # another folder of the "fuzz" kind
cmake --preset fuzz -B "$build" >/dev/null || exit 1
cmake --build "$build" --target velora_fuzzers -j "$(nproc)" || exit 1
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in "$build"/fuzz/*_fuzzer; do targets+=("$(basename "$f")"); done
fi
# The targets write their scratch files through TMPDIR: a memory file system keeps the
# settings and pack writers' fsync calls cheap.
if [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
[ -f scripts/lsan.supp ] && export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
echo "=== fuzz: ${#targets[@]} targets, ${seconds} s each"
pids=()
for t in "${targets[@]}"; do
  work=$build/work/$t findings=$build/findings/$t
  mkdir -p "$work" "$findings"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="$PWD/fuzz/$t.dict")
  # VELORA_FUZZ_SEED fixes the mutation sequence (the short run of test.sh), so that a run
  # can be repeated; without it every run explores afresh.
  [ -n "${VELORA_FUZZ_SEED:-}" ] && dict+=(-seed="$VELORA_FUZZ_SEED")
  timeout -k 10 $((seconds + 300)) "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2560 -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$findings/" \
    "${dict[@]}" \
    "$work" "$PWD/fuzz/corpus/$t" >"$build/work/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    printf '  %-22s %s\n' "$t" "$(grep -o 'stat::number_of_executed_units: *[0-9]*' \
      "$build/work/$t.log" | grep -o '[0-9]*$') runs, no finding"
  else
    failed=1
    echo "  $t: FINDING (input in $build/findings/$t/, log $build/work/$t.log)"
    tail -n 40 "$build/work/$t.log"
  fi
done
exit $failed
