#!/usr/bin/env bash
# The real program on the demo game under Xvfb (1920 x 1080, no window manager), with the keys
# the window itself takes:
#   1. Alt+Enter twice on a fully shown page goes to full screen and back without turning the
#      page: the page's text and the message log (its screen, shot before and after) are the
#      same afterwards; Enter alone still turns the page;
#   2. Ctrl+Z typed as one quick chord (xdotool key ctrl+z) asks its question; in full screen
#      the Ctrl+Z question stands at least 1.6 times as wide as in the window
#      (the dialog layer is scaled with the picture, 1.8 here), and N keeps the page;
#   3. in full screen Alt alone shows the hidden menu bar with its first entry open, Esc
#      closes it and the bar hides again.
# Screenshots of every step are kept in ARTEFACT_DIR.
#
#   xvfb_keys_smoke.sh GAME_DIR ARTEFACT_DIR
# Exit 0 pass, 1 fail, 77 skip (no Xvfb).
set -u
game=$1
artefacts=$2
. "$(dirname "$0")/xvfb_lib.sh"
check_tools xdotool xwininfo import convert compare
check_game
mkdir -p "$artefacts"
rm -f "$artefacts"/*.png "$artefacts"/program.log

make_work
make_folder "$work"
start_xvfb 1920x1080
echo "Xvfb on $DISPLAY"
use_lsan_suppressions

start_program "$work" "$artefacts/program.log" -W
wait_for_window "$artefacts/program.log"
settle_window
status=0
fail() {
  echo "FAIL: $*"
  status=1
}
alive() { kill -0 "$program_pid" 2>/dev/null; }
click() {
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
}
key() {  # key NAME: pressed and let go a moment later
  xdotool keydown "$1"
  sleep 0.1
  xdotool keyup "$1"
}
chord() {  # chord MODIFIER KEY
  xdotool keydown "$1"
  key "$2"
  xdotool keyup "$1"
}
# The whole screen as NAME.png (the window's place changes with full screen).
screen_shot() { timeout 20 import -window root "$artefacts/$1.png" 2>/dev/null; }
# differ A B AREA: pixels that differ between two screenshots in AREA (WxH+X+Y).
differ() {
  compare -metric AE -fuzz 2% -extract "$3" "$artefacts/$1.png" "$artefacts/$2.png" null: 2>&1 |
    awk '{ print $1 }'
}
# The window's client area on the screen (below the 20-pixel menu bar strip).
read -r win_x win_y win_w win_h < <(window_place)
client() { echo "800x600+$win_x+$((win_y + 20))"; }
echo "window $window at $win_x,$win_y ${win_w}x$win_h"

# Through the logo and the title to the first page of text, typed out.
xdotool mousemove --window "$window" 400 300
click
sleep 3
xdotool mousemove --window "$window" 572 372
sleep 0.5
click
sleep 5
xdotool mousemove --window "$window" 700 100
screen_shot page
same=0
for _ in $(seq 1 30); do
  sleep 1
  screen_shot page_later
  n=$(compare -metric AE -fuzz 2% -extract "$(client)" \
    -region "64x84+$((win_x + 736))+$((win_y + 556))" "$artefacts/page.png" \
    "$artefacts/page_later.png" null: 2>&1 | awk '{ print $1 }')
  if [ "$n" = 0 ]; then
    same=$((same + 1))
    [ "$same" -ge 2 ] && break
  else
    same=0
    cp "$artefacts/page_later.png" "$artefacts/page.png"
  fi
done
rm -f "$artefacts/page_later.png"
focus() { timeout 5 xdotool windowfocus "$window" 2>/dev/null || true; }
# crop SHOT NAME: the client area of the window's current place out of SHOT, as NAME.png.
crop() { convert "$artefacts/$1.png" -crop "$(client)" +repage "$artefacts/$2.png"; }
same_pictures() {  # same_pictures A B: pixels that differ between two whole pictures
  compare -metric AE -fuzz 2% "$artefacts/$1.png" "$artefacts/$2.png" null: 2>&1 | awk '{ print $1 }'
}
# The message log: opened with its button beside the message window, shot, closed with a
# right click.
log_shot() {
  xdotool mousemove $((win_x + 773)) $((win_y + 20 + 451))
  sleep 0.3
  click
  sleep 1.5
  screen_shot "$1_screen"
  crop "$1_screen" "$1"
  xdotool mousemove $((win_x + 400)) $((win_y + 200))
  sleep 0.3
  xdotool mousedown 3
  sleep 0.15
  xdotool mouseup 3
  sleep 1.5
}
# box_width BEFORE AFTER AREA: the width of what changed between two screenshots inside AREA
# (WxH+X+Y, where a box stands: the page's wait icon blinks outside it).
box_width() {
  convert "$artefacts/$1.png" -crop "$3" +repage "$work/before.png"
  convert "$artefacts/$2.png" -crop "$3" +repage "$work/after.png"
  compare -fuzz 2% "$work/before.png" "$work/after.png" -compose Src -highlight-color white \
    -lowlight-color black "$work/diff.png" 2>/dev/null
  convert "$work/diff.png" -trim -format "%w" info:
}

crop page page_text
log_shot log_before

# 1. Alt+Enter twice.
focus
chord Alt_L Return
sleep 2
screen_shot full_screen_1
chord Alt_L Return
sleep 2
screen_shot back_1
read -r win_x win_y win_w win_h < <(window_place)
echo "back in the window at $win_x,$win_y ${win_w}x$win_h"
crop back_1 back_text
for f in page_text back_text; do  # the page's wait icon blinks: its corner is left out
  convert "$artefacts/$f.png" -fill black -draw "rectangle 736,536 799,599" "$artefacts/$f.png"
done
n=$(same_pictures page_text back_text)
echo "Alt+Enter twice: $n pixels of the page differ"
[ "$n" = 0 ] || fail "Alt+Enter turned the page"
log_shot log_after
n=$(same_pictures log_before log_after)
echo "Alt+Enter twice: $n pixels of the message log differ"
[ "$n" = 0 ] || fail "the message log changed over Alt+Enter"

# 2. The Ctrl+Z question in the window and in full screen.
focus
screen_shot window_page
xdotool key ctrl+z  # the whole chord within a few milliseconds, inside one frame
sleep 1.5
screen_shot window_box
key n
sleep 1.5
w_window=$(box_width window_page window_box "800x300+$win_x+$((win_y + 170))")
chord Alt_L Return
sleep 2
xdotool mousemove 960 700
sleep 0.5
screen_shot full_page
focus
chord ctrl z
sleep 1.5
screen_shot full_box
key n
sleep 1.5
w_full=$(box_width full_page full_box 1920x540+0+270)
echo "the Ctrl+Z question: $w_window px wide in the window, $w_full px in full screen"
awk -v a="$w_window" -v b="$w_full" 'BEGIN { exit !(a > 100 && b >= 1.6 * a) }' ||
  fail "in full screen the question is not at least 1.6 times as wide as in the window"

# 3. Alt alone in full screen shows the bar; Esc closes it and it hides again.
screen_shot full_before_menu
key Alt_L
sleep 1
screen_shot full_menu
n=$(differ full_before_menu full_menu 1920x40+0+0)
echo "Alt alone in full screen: $n pixels of the screen's top changed"
[ "${n:-0}" -gt 2000 ] || fail "Alt alone did not show the menu bar in full screen"
key Escape
sleep 1.5
screen_shot full_after_menu
n=$(differ full_before_menu full_after_menu 1920x40+0+0)
echo "after Esc: $n pixels of the screen's top differ from before the menu"
[ "$n" = 0 ] || fail "the bar stayed shown after the menu closed"

# Back in the window, Enter alone turns the page.
chord Alt_L Return
sleep 2
read -r win_x win_y win_w win_h < <(window_place)
screen_shot before_enter
focus
key Return
sleep 2
screen_shot after_enter
n=$(differ before_enter after_enter "$(client)")
echo "Enter: $n pixels of the page changed"
[ "${n:-0}" -gt 1000 ] || fail "Enter alone did not turn the page"

alive || fail "the program ended"
echo "--- program output"
cat "$artefacts/program.log"
grep -q 'Sanitizer' "$artefacts/program.log" && fail "the sanitizers reported an error"
echo "screenshots in $artefacts"
exit $status
