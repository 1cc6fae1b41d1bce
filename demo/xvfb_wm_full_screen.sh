#!/usr/bin/env bash
# The real program on the demo game under Xvfb (1280 x 800) with a window manager (openbox):
# the window placed so that it crosses the screen's bottom edge, as a player may have dragged
# it, goes to full screen and back with Alt+Enter three times and ends each round trip exactly
# where it was, with its size. Screenshots of the screen are kept in ARTEFACT_DIR.
#
#   xvfb_wm_full_screen.sh GAME_DIR ARTEFACT_DIR
# Exit 0 pass, 1 fail, 77 skip (no Xvfb).
set -u
game=$1
artefacts=$2
. "$(dirname "$0")/xvfb_lib.sh"
check_tools xdotool xwininfo import openbox wmctrl
check_game
mkdir -p "$artefacts"
rm -f "$artefacts"/*.png "$artefacts"/*.log

make_work
make_folder "$work"
start_xvfb 1280x800
echo "Xvfb on $DISPLAY"
use_lsan_suppressions
# The window manager, with a configuration of its own (no user's files are read).
mkdir -p "$work/config/openbox"
HOME=$work XDG_CONFIG_HOME=$work/config openbox >"$artefacts/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 1 50); do
  wmctrl -m >/dev/null 2>&1 && break
  sleep 0.1
done
wmctrl -m >/dev/null 2>&1 || { echo "FAIL: openbox did not start"; cat "$artefacts/openbox.log"; exit 1; }
trap 'kill "$wm_pid" 2>/dev/null; xvfb_cleanup' EXIT

status=0
fail() {
  echo "FAIL: $*"
  status=1
}
start_program "$work" "$artefacts/program.log" -W
wait_for_window "$artefacts/program.log"
sleep 3
window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | tail -n 1)
screen_shot() { timeout 20 import -window root "$artefacts/$1.png" 2>/dev/null; }
key() {
  xdotool keydown "$1"
  sleep 0.1
  xdotool keyup "$1"
}
# The window's client area (with the menu bar strip) on the screen, waited for until it stays
# the same over two looks.
settled_place() {
  local last="" now=""
  for _ in $(seq 1 40); do
    now=$(window_place)
    [ -n "$now" ] && [ "$now" = "$last" ] && break
    last=$now
    sleep 0.25
  done
  echo "$now"
}

# Across the bottom edge: the frame's top-left at 300,250 (the 620-pixel client runs to 890).
wmctrl -i -r "$window" -e 0,300,250,-1,-1
sleep 1
start=$(settled_place)
echo "placed at: $start (x y w h of the client area)"
screen_shot placed
read -r _ y _ h <<<"$start"
[ $((y + h)) -gt 800 ] || fail "the window was not placed across the bottom edge ($start)"

for round in 1 2 3; do
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  xdotool keydown Alt_L
  key Return
  xdotool keyup Alt_L
  sleep 1.5
  full=$(settled_place)
  screen_shot "full_$round"
  echo "round $round in full screen: $full"
  read -r _ _ fw fh <<<"$full"
  [ "$fw" = 1280 ] && [ "$fh" = 800 ] || fail "round $round: full screen did not cover the screen ($full)"
  xdotool keydown Alt_L
  key Return
  xdotool keyup Alt_L
  sleep 1.5
  back=$(settled_place)
  screen_shot "back_$round"
  echo "round $round back in the window: $back"
  [ "$back" = "$start" ] || fail "round $round: the window came back at $back, not at $start"
done

kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
echo "--- program output"
cat "$artefacts/program.log"
grep -q 'Sanitizer' "$artefacts/program.log" && fail "the sanitizers reported an error"
echo "screenshots in $artefacts"
exit $status
