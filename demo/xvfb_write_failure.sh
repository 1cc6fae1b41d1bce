#!/usr/bin/env bash
# The real program under Xvfb with settings it must hold and files it cannot write:
# - SkipFrame=2147483647 and MainVolume=1000: the title is drawn (a screenshot that is not
#   black), and the quit writes them back as 16 and 100;
# - the game folder mounted read-only (a mount namespace of the run's own): the title's
#   "おわる" shows "save00.datを保存できませんでした。" and then "velora03.iniを保存できませんでした。"
#   in the window (screenshots of each, a light box in the middle of the dark title), the
#   program ends with 1 and both files are byte for byte as they were.
#
#   xvfb_write_failure.sh GAME_DIR ARTEFACT_DIR
# Exit 0 pass, 1 fail, 77 skip (no Xvfb).
set -u
game=$1
artefacts=$2
. "$(dirname "$0")/xvfb_lib.sh"
check_tools xdotool xwininfo import convert
check_game
mkdir -p "$artefacts"
rm -f "$artefacts"/*.png "$artefacts"/*.log
make_work
make_folder "$work"
printf '[VELORA03]\r\nSkipFrame=2147483647\r\nMainVolume=1000\r\n' >"$work/velora03.ini"
start_xvfb 1024x768
use_lsan_suppressions

fail() {
  echo "FAIL: $1"
  for f in "$artefacts"/*.log; do echo "--- $f"; cat "$f"; done
  exit 1
}
# mean SHOT: the mean brightness (0..1) of a screenshot; at X Y: of one pixel of it.
mean() { convert "$artefacts/$1.png" -colorspace Gray -format '%[fx:mean]' info:; }
at() { convert "$artefacts/$1.png" -colorspace Gray -format "%[fx:p{$2,$3}]" info:; }
# The title is reached when the session has made the system data, and a few seconds more.
wait_title() {
  for _ in $(seq 1 100); do
    [ -f "$work/save00.dat" ] && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before the title"
    sleep 0.2
  done
  sleep "$1"
}
# ends: waits at most 10 s for the program to end; its exit code in $code.
ends() {
  for _ in $(seq 1 50); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not end"
  wait "$program_pid"
  code=$?
  program_pid=""
}

# 1. Far out of range: the title is drawn all the same.
start_program "$work" "$artefacts/held.log" -W
wait_for_window "$artefacts/held.log"
wait_title 4
shot held_title || fail "no screenshot of the title"
awk -v m="$(mean held_title)" 'BEGIN { exit !(m > 0.1) }' || fail "the title is black ($(mean held_title))"
kill -TERM "$program_pid"
ends
[ "$code" -eq 0 ] || fail "exit code $code after SIGTERM, expected 0"
tr -d '\r' <"$work/velora03.ini" | grep -qx 'SkipFrame=16' || fail "SkipFrame not held to 16"
tr -d '\r' <"$work/velora03.ini" | grep -qx 'MainVolume=100' || fail "MainVolume not held to 100"
echo "ok: the title drawn with SkipFrame=2147483647, written back as 16"

# 2. Nothing can be written at the quit.
cp "$work/velora03.ini" "$work/../ini.before"
cp "$work/save00.dat" "$work/../dat.before"
unshare -m true 2>/dev/null || fail "no mount namespace can be had here"
(cd "$work" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy exec unshare -m sh -c \
  'mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" "$0" && exec ./velora03 -W' "$work") \
  >"$artefacts/readonly.log" 2>&1 &
program_pid=$!
wait_for_window "$artefacts/readonly.log"
sleep 14  # the brand logo, then the title
shot readonly_title || fail "no screenshot of the title"
read -r x y _ _ < <(window_place)
timeout 5 xdotool mousemove $((x + 572)) $((y + 20 + 583))  # おわる
sleep 0.3
timeout 5 xdotool mousedown 1
sleep 0.15
timeout 5 xdotool mouseup 1
sleep 2
shot box_save00 || fail "no screenshot of the first box"
timeout 5 xdotool key Return
sleep 1.5
shot box_settings || fail "no screenshot of the second box"
timeout 5 xdotool key Return
ends
for s in box_save00 box_settings; do
  awk -v p="$(at $s 400 330)" 'BEGIN { exit !(p > 0.8) }' || fail "$s: no box in the window"
done
[ "$code" -eq 1 ] || fail "exit code $code at a quit whose writes failed, expected 1"
grep -q 'save00.datを保存できませんでした。' "$artefacts/readonly.log" || fail "no save00.dat box"
grep -q 'velora03.iniを保存できませんでした。' "$artefacts/readonly.log" || fail "no velora03.ini box"
[ "$(grep -n 'save00.datを保存' "$artefacts/readonly.log" | cut -d: -f1)" -lt \
  "$(grep -n 'velora03.iniを保存' "$artefacts/readonly.log" | cut -d: -f1)" ] ||
  fail "the boxes came in another order"
cmp -s "$work/velora03.ini" "$work/../ini.before" || fail "velora03.ini changed"
cmp -s "$work/save00.dat" "$work/../dat.before" || fail "save00.dat changed"
echo "ok: both boxes in the window, exit 1, both files as they were"
