#!/usr/bin/env bash
# The real program on the demo game under Xvfb: it opens its window, screenshots of the window
# are taken (the brand logo after a few seconds, then the first page after clicks through the
# title), the first must not be all black, and the window is closed with F12 (the quit key).
#
#   xvfb_smoke.sh GAME_DIR ARTEFACT_DIR
# Exit 0 pass, 1 fail, 77 skip (no Xvfb).
set -u
game=$1
artefacts=$2
. "$(dirname "$0")/xvfb_lib.sh"
check_tools xdotool xwininfo import convert
check_game
mkdir -p "$artefacts"
rm -f "$artefacts"/*.png "$artefacts"/program.log

# A fresh game folder (the program writes its settings and saves beside itself).
make_work
make_folder "$work"

start_xvfb 1024x768
echo "Xvfb on $DISPLAY"
use_lsan_suppressions

start_program "$work" "$artefacts/program.log" -W
wait_for_window "$artefacts/program.log"
echo "window $window: $(xwininfo -id "$window" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' ')"
timeout 5 xdotool windowfocus "$window" 2>/dev/null || true

click() {  # a press held for a few frames, as a player's click is (input is polled per frame)
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
}

bright_shot() {  # bright_shot NAME: shot NAME; prints its mean brightness 0..1
  shot "$1" || return 1
  convert "$artefacts/$1.png" -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null
}

sleep 3
mean=$(bright_shot brand) || { echo "FAIL: no screenshot"; exit 1; }
echo "brand logo screenshot: mean brightness $mean"
status=0
awk -v m="$mean" 'BEGIN { exit !(m > 0.002) }' || { echo "FAIL: the window is all black"; status=1; }

# Through the logo and the title to the first page: click, then "はじめから" (new game).
xdotool mousemove --window "$window" 400 300
click
sleep 3
xdotool mousemove --window "$window" 572 372
sleep 0.5
title_mean=$(bright_shot title) && echo "title screenshot: mean brightness $title_mean"
click
sleep 5
page_mean=$(bright_shot first_page) && echo "first page screenshot: mean brightness $page_mean"

# Close the window: F12 held is the quit key.
timeout 5 xdotool windowfocus "$window" 2>/dev/null || true
xdotool keydown F12
for _ in $(seq 1 50); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
xdotool keyup F12 2>/dev/null || true
if kill -0 "$program_pid" 2>/dev/null; then
  echo "FAIL: the window did not close on F12"
  status=1
else
  wait "$program_pid"
  echo "the program ended with status $?"
  program_pid=""
fi
echo "--- program output"
cat "$artefacts/program.log"
if grep -q 'Sanitizer' "$artefacts/program.log"; then
  echo "FAIL: the sanitizers reported an error"
  status=1
fi
echo "screenshots in $artefacts"
exit $status
