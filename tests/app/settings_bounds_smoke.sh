#!/bin/bash
# The real program on the demo game, with SDL's dummy drivers, started with settings files it
# must not be stopped by, each run ended by SIGTERM once the game is reached:
# - one file per value far out of range (2147483647, -1, 256, 1000) given to every numeric key:
#   the game is reached, the run ends with 0, and every key reads back within what its menu or
#   dialog can set;
# - a settings file of 300 MB: the game is reached with the program's memory bounded (its peak
#   resident size stays below 300 MB) and the file is written back as its keys alone.
#
#   settings_bounds_smoke.sh PROGRAM GAME_DIR
set -u
export LC_ALL=C
fail() {
  echo "FAIL: $1"
  [ -f "$base/out.txt" ] && tail -n 20 "$base/out.txt"
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null  # a case runs in a subshell of its own
  exit 1
}
. "$(dirname "$0")/smoke_lib.sh" "$1" "$2"
failed=0

# run_to_game: the program in $dir until the game is reached, then SIGTERM; the exit code in
# $code, the peak resident size (kB) in $peak_kb.
run_to_game() {
  start_game
  wait_for_game
  peak_kb=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status")
  end_game
}

value_of() {
  tr -d '\r' <"$dir/velora03.ini" | sed -n "s/^$1=//p"
}

# key lowest highest
bounds="DisplaySpeed 0 1
TextSkip1 0 1
TextSkip2 0 1
EnableVoice 0 1
EnableBgm 0 1
EnableSe 0 1
MainVolume 0 100
BgmVolume 0 100
VoiceVolume 0 100
SeVolume 0 100
SkipFrame 0 16
RefreshRate 0 1000
SoundFreq 0 2
SoundPriority 0 1
StreamSize 1 64
MessageWait 0 3
MessageSkip 0 4"

value_case() {
  value="$1"
  make_game_folder "$base/value $value"
  {
    printf '[VELORA03]\r\n'
    echo "$bounds" | while read -r key lo hi; do printf '%s=%s\r\n' "$key" "$value"; done
    printf 'BaseColor=%s,%s,%s,%s\r\n' "$value" "$value" "$value" "$value"
  } >"$dir/velora03.ini"
  run_to_game
  [ "$code" -eq 0 ] || fail "$value: exit code $code, expected 0"
  while read -r key lo hi; do
    v=$(value_of "$key")
    [ -n "$v" ] && [ "$v" -ge "$lo" ] && [ "$v" -le "$hi" ] ||
      fail "$value: $key reads back as '$v', outside $lo..$hi"
  done <<<"$bounds"
  for c in $(value_of BaseColor | tr ',' ' '); do
    [ "$c" -ge 0 ] && [ "$c" -le 255 ] || fail "$value: BaseColor component $c"
  done
  echo "ok: every key at $value is held"
}

huge_case() {
  make_game_folder "$base/huge"
  printf '[VELORA03]\r\nMainVolume=70\r\n' >"$dir/velora03.ini"
  # 300 MB of comment lines (real bytes, not a hole).
  line="; $(head -c 97 /dev/zero | tr '\0' 'x')"
  yes "$line" | head -c 300000000 >>"$dir/velora03.ini"
  run_to_game
  [ "$code" -eq 0 ] || fail "300 MB: exit code $code, expected 0"
  [ -n "$peak_kb" ] && [ "$peak_kb" -lt 300000 ] || fail "300 MB: peak resident size $peak_kb kB"
  size=$(stat -c %s "$dir/velora03.ini")
  [ "$size" -lt 4096 ] || fail "300 MB: written back at $size bytes"
  [ "$(value_of MainVolume)" = 70 ] || fail "300 MB: MainVolume not kept"
  echo "ok: 300 MB settings file, peak resident size $peak_kb kB, written back at $size bytes"
}

for v in 2147483647 -1 256 1000; do
  (value_case "$v") || failed=1
done
(huge_case) || failed=1
[ "$failed" -eq 0 ] || exit 1
echo "ok"
