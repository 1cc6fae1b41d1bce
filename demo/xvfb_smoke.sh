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
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed: skipped"; exit 77; }
for tool in xdotool xwininfo import convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done
[ -f "$game/system.saf" ] && [ -e "$game/velora03" ] || { echo "FAIL: no demo game in $game"; exit 1; }
mkdir -p "$artefacts"
rm -f "$artefacts"/*.png "$artefacts"/program.log

# A fresh game folder (the program writes its settings and saves beside itself).
work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" TERM INT
for f in system.saf script.saf sound.saf; do ln -s "$(readlink -f "$game/$f")" "$work/$f"; done
ln -s "$(readlink -f "$game/velora03")" "$work/velora03"

# Xvfb chooses a free display and writes its number to the pipe.
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log" & echo "pid $!")
read -r _ xvfb_pid <&3
display=""
for _ in $(seq 1 100); do
  if read -r -t 0.1 display <&3 && [ -n "$display" ]; then break; fi
done
[ -n "$display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$display"
echo "Xvfb on $DISPLAY"

# Under the sanitizers: the leak suppressions of the tests plus those of the X11 driver.
here=$(cd "$(dirname "$0")" && pwd)
supp="$work/lsan.supp"
cat "$here/lsan_x11.supp" >"$supp"
old_supp=$(printf '%s' "${LSAN_OPTIONS:-}" | sed -n 's/.*suppressions=\([^:]*\).*/\1/p')
[ -n "$old_supp" ] && [ -f "$old_supp" ] && cat "$old_supp" >>"$supp"
export LSAN_OPTIONS="suppressions=$supp"

(cd "$work" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy exec ./velora03 -W) \
  >"$artefacts/program.log" 2>&1 &
program_pid=$!

# The window of the program (the only top-level window with a name on this display).
window=""
for _ in $(seq 1 100); do
  window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "FAIL: the program opened no window"
  cat "$artefacts/program.log"
  exit 1
fi
echo "window $window: $(xwininfo -id "$window" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' ')"
timeout 5 xdotool windowfocus "$window" 2>/dev/null || true

click() {  # a press held for a few frames, as a player's click is (input is polled per frame)
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
}

shot() {  # shot NAME: screenshot of the window as NAME.png; prints its mean brightness 0..1
  # The window's area of the root window (import of the window itself can wait forever
  # without a window manager).
  local geometry
  geometry=$(xwininfo -id "$window" | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF }
    END { printf "%dx%d+%d+%d", w, h, x, y }')
  timeout 20 import -window root -crop "$geometry" +repage "$artefacts/$1.png" 2>/dev/null || return 1
  convert "$artefacts/$1.png" -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null
}

sleep 3
mean=$(shot brand) || { echo "FAIL: no screenshot"; exit 1; }
echo "brand logo screenshot: mean brightness $mean"
status=0
awk -v m="$mean" 'BEGIN { exit !(m > 0.002) }' || { echo "FAIL: the window is all black"; status=1; }

# Through the logo and the title to the first page: click, then "はじめから" (new game).
xdotool mousemove --window "$window" 400 300
click
sleep 3
xdotool mousemove --window "$window" 572 372
sleep 0.5
title_mean=$(shot title) && echo "title screenshot: mean brightness $title_mean"
click
sleep 5
page_mean=$(shot first_page) && echo "first page screenshot: mean brightness $page_mean"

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
