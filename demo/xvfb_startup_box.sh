#!/usr/bin/env bash
# The real program started in an empty folder under Xvfb: the data error stands in a box of
# its own window, drawn by the game's dialog layer (a light face with the Japanese text, not
# SDL's core-font box); SIGTERM then ends the program within 2 s, with no process of it left,
# and a new start on the demo game opens the game's window (the one-copy claim went with it);
# a second copy then ends at once, says why, and brings the running copy's window to the front.
#
#   xvfb_startup_box.sh GAME_DIR ARTEFACT_DIR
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
mkdir -p "$work/empty"
ln -s "$(readlink -f "$game/velora03")" "$work/empty/velora03"
start_xvfb 1024x768
echo "Xvfb on $DISPLAY"
use_lsan_suppressions
status=0

# wait_for_box LOG: as wait_for_window, for the window of the error report (the game's window
# stands for a moment before the data is looked for).
wait_for_box() {
  local w=""
  for _ in $(seq 1 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    w=$(xdotool search --all --onlyvisible --pid "$program_pid" --name 'Exception Error' \
      2>/dev/null | tail -n 1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || { echo "FAIL: no box window of the program's own"; cat "$1"; exit 1; }
  window=$w
  local last="" now=""
  for _ in $(seq 1 50); do  # its place and size settled
    now=$(window_place)
    [ -n "$now" ] && [ "$now" = "$last" ] && break
    last=$now
    sleep 0.1
  done
  read -r win_x win_y win_w win_h <<<"$now"
}

# 1. The empty folder: the error box.
start_program "$work/empty" "$artefacts/empty.log"
wait_for_box "$artefacts/empty.log"
echo "box window $window: ${win_w}x$win_h at $win_x,$win_y, title: $(xdotool getwindowname "$window")"
sleep 0.5
shot box || { echo "FAIL: no screenshot of the box"; exit 1; }
# The dialog layer's face is light grey (240) with dark text and an OK button; SDL's X11 box
# is drawn by the program's child process and is not the program's own window.
light=$(convert "$artefacts/box.png" -fill black +opaque 'rgb(240,240,240)' -colorspace Gray \
  -format '%[fx:mean]' info:)
dark=$(convert "$artefacts/box.png" -colorspace Gray -threshold 30% -negate -format '%[fx:mean]' info:)
echo "box screenshot: share of the face colour $light, of dark (text) pixels $dark"
awk -v l="$light" -v d="$dark" 'BEGIN { exit !(l > 0.5 && d > 0.01 && d < 0.3) }' ||
  { echo "FAIL: the box is not the dialog layer's"; status=1; }
[ "$(xdotool getwindowname "$window")" = "Velora。～tessera3 Exception Error" ] ||
  { echo "FAIL: the box window's title is not the report's caption"; status=1; }
children=$(ps -o pid= --ppid "$program_pid" | tr -d ' ')
[ -z "$children" ] || { echo "FAIL: the program runs child processes: $children"; status=1; }

# 2. SIGTERM: the box is answered as cancelled and the program ends with the error's code.
kill -TERM "$program_pid"
start=$(date +%s%N)
while kill -0 "$program_pid" 2>/dev/null && [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 2000 ]; do
  sleep 0.05
done
if kill -0 "$program_pid" 2>/dev/null; then
  echo "FAIL: the program still runs 2 s after SIGTERM"
  status=1
  stop_program
else
  wait "$program_pid"
  code=$?
  echo "ended $(( ($(date +%s%N) - start) / 1000000 )) ms after SIGTERM with status $code"
  [ "$code" -eq 1 ] || { echo "FAIL: status $code, expected 1 (the data error)"; status=1; }
  program_pid=""
fi
left=$(xdotool search --name 'Exception Error' 2>/dev/null)
[ -z "$left" ] || { echo "FAIL: a box window is left: $left"; status=1; }
grep -q 'データがありません。' "$artefacts/empty.log" || { echo "FAIL: no data error on stderr"; status=1; }

# 3. Without any font for Japanese the box says in ASCII what to install; Enter answers it.
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$work/fonts.conf"
FONTCONFIG_FILE="$work/fonts.conf" start_program "$work/empty" "$artefacts/no_font.log"
wait_for_box "$artefacts/no_font.log"
sleep 0.5
shot box_without_japanese_font || { echo "FAIL: no screenshot of the box without a font"; status=1; }
echo "box without a Japanese font: ${win_w}x$win_h"
[ "$win_w" -gt 400 ] && [ "$win_h" -gt 180 ] || { echo "FAIL: the box has no room for the ASCII line"; status=1; }
timeout 5 xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Return
for _ in $(seq 1 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$program_pid" 2>/dev/null; then
  echo "FAIL: Enter did not answer the box"
  status=1
  stop_program
else
  wait "$program_pid"
  code=$?
  [ "$code" -eq 1 ] || { echo "FAIL: status $code after the box, expected 1"; status=1; }
  program_pid=""
fi

# 4. A new start on the demo game runs: its window opens.
make_folder "$work/game"
start_program "$work/game" "$artefacts/game.log"
wait_for_window "$artefacts/game.log"
echo "game window $window: ${win_w}x$win_h"
sleep 2
shot game_after || true

# 5. A second copy ends at once and says why; the running copy's window comes to the front
#    again over a window that covered it.
xmessage -geometry "${win_w}x$win_h+$win_x+$win_y" -bg white "a window over the game" &
cover_pid=$!
sleep 1.5
shot covered || true
(cd "$work/game" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout 10 ./velora03) \
  >"$artefacts/second.log" 2>&1
second=$?
echo "second copy: status $second, said: $(tr '\n' ' ' <"$artefacts/second.log")"
[ "$second" -eq 0 ] || { echo "FAIL: the second copy ended with $second"; status=1; }
grep -q 'another copy of the game is already running' "$artefacts/second.log" ||
  { echo "FAIL: the second copy did not say why it ended"; status=1; }
sleep 1.5
shot shown_again || true
kill "$cover_pid" 2>/dev/null
wait "$cover_pid" 2>/dev/null
white() {  # the share of white pixels of a screenshot
  convert "$artefacts/$1.png" -fill black +opaque white -colorspace Gray -format '%[fx:mean]' info:
}
covered=$(white covered)
shown=$(white shown_again)
echo "white (the covering window) before the second copy: $covered, after: $shown"
awk -v c="$covered" -v s="$shown" 'BEGIN { exit !(c > 0.5 && s < 0.1) }' ||
  { echo "FAIL: the running copy's window did not come to the front"; status=1; }
kill -TERM "$program_pid"
for _ in $(seq 1 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$program_pid" 2>/dev/null; then
  echo "FAIL: the game did not end on SIGTERM"
  status=1
else
  wait "$program_pid"
  code=$?
  [ "$code" -eq 0 ] || { echo "FAIL: the game ended with $code"; status=1; }
  program_pid=""
fi
echo "--- program output (empty folder)"
cat "$artefacts/empty.log"
echo "--- program output (game)"
cat "$artefacts/game.log"
if grep -q 'Sanitizer' "$artefacts"/*.log; then
  echo "FAIL: the sanitizers reported an error"
  status=1
fi
echo "screenshots in $artefacts"
exit $status
