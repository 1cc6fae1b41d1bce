#!/bin/sh
# The layer check of the configuration over a tiny project of two libraries, "low" (level 0)
# and "high" (level 1): an include of high's header from low fails the configuration in every
# way it can be written ("high/high.h", <high/high.h>, "../high/high.h"); the same includes
# from high down to low configure.
set -u
velora_cmake="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# make_project DIR FILE-IN-LOW-INCLUDE FILE-IN-HIGH-INCLUDE
make_project() {
  mkdir -p "$1/src/low" "$1/src/high"
  cat >"$1/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.20)
project(layers CXX)
include($velora_cmake)
velora_level(0 low)
velora_level(1 high)
velora_library(low src/low)
velora_library(high src/high low)
END
  printf '#pragma once\n' >"$1/src/low/low.h"
  printf '#pragma once\n' >"$1/src/high/high.h"
  printf '%s\nint Low() { return 0; }\n' "$2" >"$1/src/low/low.cpp"
  printf '%s\nint High() { return 1; }\n' "$3" >"$1/src/high/high.cpp"
}

n=0
for form in '#include "high/high.h"' '#include <high/high.h>' '#include "../high/high.h"' \
            '  #  include   "../low/../high/high.h"'; do
  n=$((n + 1))
  make_project "$work/up$n" "$form" '#include "low/low.h"'
  if cmake -S "$work/up$n" -B "$work/up$n/build" >"$work/up$n/out.txt" 2>&1; then
    echo "FAIL: configured with an upward include: $form"
    failed=1
  elif ! grep -q 'includes that run upward' "$work/up$n/out.txt"; then
    echo "FAIL: failed for another reason with: $form"
    cat "$work/up$n/out.txt"
    failed=1
  else
    echo "ok: refused $form"
  fi
done

n=0
for form in '#include "low/low.h"' '#include <low/low.h>' '#include "../low/low.h"'; do
  n=$((n + 1))
  make_project "$work/down$n" '#include "low.h"' "$form"
  if ! cmake -S "$work/down$n" -B "$work/down$n/build" >"$work/down$n/out.txt" 2>&1; then
    echo "FAIL: a downward include failed the configuration: $form"
    cat "$work/down$n/out.txt"
    failed=1
  else
    echo "ok: accepted $form"
  fi
done
exit $failed
