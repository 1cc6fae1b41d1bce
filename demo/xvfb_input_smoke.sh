#!/usr/bin/env bash
# The real program on the demo game under Xvfb, driven the way a player's desktop delivers
# input (no window manager, so nobody hands out the keyboard focus):
#   1. in a window on a 1024 x 768 screen: moving the pointer alone over "はじめから" shows
#      its hover image, and a click with no delay between press and release (xdotool click 1,
#      as a touchpad tap) on it starts the story;
#   2. with FullScreen=1 in velora03.ini on a 1280 x 800 screen: the game covers the screen,
#      the 800 x 600 picture scaled to the screen's height with black bars left and right, and
#      hovering and clicking at the scaled place of "はじめから" work the same.
# Screenshots (crops of the root window) are left in ARTEFACT_DIR.
#
#   xvfb_input_smoke.sh GAME_DIR ARTEFACT_DIR
# Exit 0 pass, 1 fail, 77 skip (no Xvfb).
set -u
game=$1
artefacts=$2
. "$(dirname "$0")/xvfb_lib.sh"
check_tools xdotool xwininfo import convert compare
check_game
mkdir -p "$artefacts"
rm -f "$artefacts"/input_*.png "$artefacts"/input_*.log

# The title's "はじめから" button in client coordinates (left, top, right, bottom).
button_left=448 button_top=352 button_right=696 button_bottom=392
# A resting place for the pointer away from every button.
away_x=100 away_y=100

make_work
status=0
fail() {
  echo "FAIL: $1"
  status=1
}

use_lsan_suppressions

# Client coordinates to the screen: in a window below the 20-pixel menu bar strip; in full
# screen through the letterbox scaling (set by set_mapping).
mode=window scale=1 off_x=0 off_y=0
set_mapping() {
  if [ "$mode" = window ]; then
    scale=1 off_x=$win_x off_y=$((win_y + 20))
  else
    read -r scale off_x off_y < <(awk -v w="$win_w" -v h="$win_h" -v x="$win_x" -v y="$win_y" '
      BEGIN { s = w / 800 < h / 600 ? w / 800 : h / 600
              printf "%.6f %.3f %.3f\n", s, x + (w - 800 * s) / 2, y + (h - 600 * s) / 2 }')
  fi
}
screen_x() { awk -v c="$1" -v s="$scale" -v o="$off_x" 'BEGIN { printf "%d\n", o + (c + 0.5) * s }'; }
screen_y() { awk -v c="$1" -v s="$scale" -v o="$off_y" 'BEGIN { printf "%d\n", o + (c + 0.5) * s }'; }
point() { xdotool mousemove "$(screen_x "$1")" "$(screen_y "$2")"; }

# crop NAME: the button's rectangle on the screen as NAME.png.
crop() {
  local x y w h
  x=$(screen_x "$button_left") y=$(screen_y "$button_top")
  w=$(($(screen_x "$button_right") - x)) h=$(($(screen_y "$button_bottom") - y))
  timeout 20 import -window root -crop "${w}x$h+$x+$y" +repage "$work/$1.png" 2>/dev/null
}
# differ A B: the number of pixels that differ between two pictures.
differ() {
  compare -metric AE -fuzz 4% "$1" "$2" null: 2>&1 | awk '{ printf "%d\n", $1 }'
}

# Waits for the title: the pointer rests away from the buttons, then goes onto "はじめから"
# and away again; the title is up when the button's face is the same before and after and
# different while the pointer is on it. Until then a tap goes through the brand logo.
# Leaves the crops normal.png and hovered.png.
wait_for_title() {
  local deadline=$((SECONDS + 25))
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$program_pid" 2>/dev/null || { echo "the program ended"; return 1; }
    point "$away_x" "$away_y"
    sleep 0.25
    crop before
    point $(((button_left + button_right) / 2)) $(((button_top + button_bottom) / 2))
    sleep 0.25
    crop hovered
    point "$away_x" "$away_y"
    sleep 0.25
    crop after
    if [ "$(differ "$work/before.png" "$work/after.png")" -eq 0 ] &&
      [ "$(differ "$work/before.png" "$work/hovered.png")" -gt 200 ]; then
      cp "$work/before.png" "$work/normal.png"
      return 0
    fi
    xdotool click 1
    sleep 0.5
  done
  return 1
}

# check_title_and_click PREFIX: the hover and the click on "はじめから"; screenshots
# PREFIX_title.png (pointer away), PREFIX_hover.png (pointer on the button, moved there
# alone) and PREFIX_story.png (after the click).
check_title_and_click() {
  local prefix=$1
  if ! wait_for_title; then
    shot "${prefix}_no_title"
    fail "$prefix: the title never showed a hover image under the pointer"
    return 1
  fi
  shot "${prefix}_title"
  point $(((button_left + button_right) / 2)) $(((button_top + button_bottom) / 2))
  local n mean changed=0
  for _ in $(seq 1 20); do
    sleep 0.1
    crop now
    n=$(differ "$work/normal.png" "$work/now.png")
    [ "$n" -gt 200 ] && { changed=1; break; }
  done
  shot "${prefix}_hover"
  if [ -n "${steal_focus:-}" ]; then
    # The keyboard focus goes to the root window (another client took it): the game is in the
    # background; no window manager will give the focus back when the window is clicked.
    xdotool windowfocus "$(xwininfo -root | awk '/Window id:/ { print $4; exit }')"
    sleep 0.5
  fi
  local total outside
  total=$(differ "$artefacts/${prefix}_title.png" "$artefacts/${prefix}_hover.png")
  echo "$prefix: moving the pointer onto the button changed $n of its pixels ($total in the window)"
  [ "$changed" -eq 1 ] || fail "$prefix: motion alone did not show the hover image"
  # A tap: press and release with no delay between them.
  xdotool click 1
  local story=0
  for _ in $(seq 1 40); do
    sleep 0.2
    shot "${prefix}_story"
    n=$(differ "$artefacts/${prefix}_hover.png" "$artefacts/${prefix}_story.png")
    mean=$(convert "$artefacts/${prefix}_story.png" -colorspace Gray -format '%[fx:mean]' info:)
    # The title fades out to black and the story's first picture comes in: most of the window
    # changed, and it is not black.
    [ "$n" -gt $((win_w * win_h / 3)) ] && awk -v m="$mean" 'BEGIN { exit !(m > 0.03) }' &&
      { story=1; break; }
  done
  echo "$prefix: after the click $n pixels of the window changed (mean brightness $mean)"
  [ "$story" -eq 1 ] || fail "$prefix: the click on はじめから did not start the story"
}

# --- 1. In a window ---------------------------------------------------------------------------
start_xvfb 1024x768
echo "Xvfb 1024x768 on $DISPLAY"
make_folder "$work/window"
start_program "$work/window" "$artefacts/input_window.log" -W
wait_for_window "$artefacts/input_window.log"
echo "window $window at $win_x,$win_y size ${win_w}x$win_h"
mode=window
set_mapping
steal_focus=1 check_title_and_click input_window
# Alt+Enter goes to full screen (the whole 1024 x 768 screen, the picture scaled to it) and
# back to the window, at its size and place, the menu bar strip above the picture again.
geometry() {
  xwininfo -id "$window" 2>/dev/null | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x "," y " " w "x" h }'
}
wait_geometry() {  # wait_geometry WANTED: true once the window has it (within 5 s)
  for _ in $(seq 1 50); do
    [ "$(geometry)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
windowed="$win_x,$win_y ${win_w}x$win_h"
xdotool key alt+Return
if wait_geometry "0,0 1024x768"; then
  sleep 0.3
  timeout 20 import -window root "$artefacts/input_window_alt_enter_full.png" 2>/dev/null
  xdotool key alt+Return
  wait_geometry "$windowed" || fail "Alt+Enter: the window did not come back to $windowed (now $(geometry))"
  sleep 0.3
  shot input_window_alt_enter_back
  echo "Alt+Enter: full screen, then back at $(geometry)"
else
  fail "Alt+Enter did not make the window full screen (now $(geometry))"
fi
stop_program
stop_xvfb

# --- 2. Full screen on a wider screen ---------------------------------------------------------
start_xvfb 1280x800
echo "Xvfb 1280x800 on $DISPLAY"
make_folder "$work/full"
printf '[VELORA03]\r\nFullScreen=1\r\n' >"$work/full/velora03.ini"
start_program "$work/full" "$artefacts/input_full.log"
want=1280x800 wait_for_window "$artefacts/input_full.log"
echo "window $window at $win_x,$win_y size ${win_w}x$win_h"
mode=full
set_mapping
[ "$win_x" -eq 0 ] && [ "$win_y" -eq 0 ] && [ "$win_w" -eq 1280 ] && [ "$win_h" -eq 800 ] ||
  fail "full screen: the window does not cover the 1280 x 800 screen"
check_title_and_click input_full
# The bars: every column left and right of the scaled picture is black; the picture itself
# reaches from the top row to the bottom row (the title's background is not black there).
bar=$(awk -v o="$off_x" -v x="$win_x" 'BEGIN { printf "%d\n", o - x }')
pic_w=$((win_w - 2 * bar))
max_of() {  # max_of PNG GEOMETRY: the brightest channel value in the area, 0..255
  convert "$1" -crop "$2" +repage -format '%[fx:int(255*maxima)]' info: 2>/dev/null
}
title_png="$artefacts/input_full_title.png"
left=$(max_of "$title_png" "$((bar - 1))x$win_h+0+0")
right=$(max_of "$title_png" "$((bar - 1))x$win_h+$((bar + pic_w + 1))+0")
top=$(max_of "$title_png" "${pic_w}x1+$bar+0")
bottom=$(max_of "$title_png" "${pic_w}x1+$bar+$((win_h - 1))")
echo "full screen: bars of $bar columns each side (brightest $left and $right), picture ${pic_w}x$win_h (brightest of its top row $top, bottom row $bottom)"
[ "$bar" -ge 100 ] && [ "$bar" -le 110 ] || fail "full screen: the bars are not about 107 columns wide"
[ "${left:-255}" -le 2 ] && [ "${right:-255}" -le 2 ] || fail "full screen: the bars are not black"
[ "${top:-0}" -gt 10 ] && [ "${bottom:-0}" -gt 10 ] ||
  fail "full screen: the picture does not reach the top and bottom of the screen"
stop_program
stop_xvfb

for log in "$artefacts"/input_*.log; do
  if grep -q 'Sanitizer' "$log"; then
    cat "$log"
    fail "the sanitizers reported an error"
  fi
done
echo "screenshots in $artefacts"
exit $status
