#!/usr/bin/env bash
# The real program on the demo game under Xvfb, with the boxes and dialogs a player meets:
# - the close request (WM_DELETE_WINDOW, as a window manager's close button sends it) shows
#   "終了してもよろしいですか？" inside the window; Esc keeps the game running;
# - Ctrl+Z on a text page shows its question, and nothing moves while it stands; N answers it;
# - the system settings dialog opened from the keyboard (Alt, the arrows, Enter) stands open
#   untouched for a few seconds: the program's CPU time over that span is measured and must
#   stay below 5 % of one core (so must the open box's and the open menu's);
# - the close request answered with Y ends the program the way a confirmed quit ends it (the
#   quit record: no message, status 0).
# Screenshots of every step are kept in ARTEFACT_DIR.
#
#   xvfb_dialog_smoke.sh GAME_DIR WM_CLOSE_TOOL ARTEFACT_DIR
# Exit 0 pass, 1 fail, 77 skip (no Xvfb).
set -u
game=$1
wm_close=$2
artefacts=$3
. "$(dirname "$0")/xvfb_lib.sh"
check_tools xdotool xwininfo import convert compare
[ -x "$wm_close" ] || { echo "FAIL: no close tool at $wm_close"; exit 1; }
check_game
mkdir -p "$artefacts"
rm -f "$artefacts"/*.png "$artefacts"/program.log

make_work
make_folder "$work"

start_xvfb 1024x768
echo "Xvfb on $DISPLAY"
use_lsan_suppressions

start_program "$work" "$artefacts/program.log" -W
wait_for_window "$artefacts/program.log"
settle_window
echo "window $window: $(xwininfo -id "$window" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' ')"
focus() { timeout 5 xdotool windowfocus "$window" 2>/dev/null || true; }
focus

status=0
fail() {
  echo "FAIL: $*"
  status=1
}
alive() { kill -0 "$program_pid" 2>/dev/null; }

click() {  # a press held for a few frames, as a player's click is
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
}
key() {  # key NAME: pressed and let go a moment later
  xdotool keydown "$1"
  sleep 0.1
  xdotool keyup "$1"
}

# differs A B [AREA]: the share of pixels (0..1) that differ between two screenshots, in the
# area where the boxes stand (above the message window) or in AREA (WxH+X+Y).
differs() {
  local area=${3:-300x150+250+245} n w h
  n=$(compare -metric AE -fuzz 2% -extract "$area" "$artefacts/$1.png" "$artefacts/$2.png" \
    null: 2>&1 | awk '{ print $1 }')
  w=${area%%x*}
  h=${area#*x}
  h=${h%%+*}
  awk -v n="$n" -v a="$((w * h))" 'BEGIN { printf "%.4f", n / a }'
}
whole=800x620+0+0

# cpu_share SECONDS: the program's CPU time over that many seconds, in % of one core.
cpu_share() {
  local hz t0 t1
  hz=$(getconf CLK_TCK)
  t0=$(awk '{ print $14 + $15 }' "/proc/$program_pid/stat")
  sleep "$1"
  t1=$(awk '{ print $14 + $15 }' "/proc/$program_pid/stat")
  awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$1" 'BEGIN { printf "%.1f", (b - a) / hz / s * 100 }'
}

# Through the logo and the title to the first page of text.
xdotool mousemove --window "$window" 400 300
click
sleep 3
xdotool mousemove --window "$window" 572 372
sleep 0.5
click
sleep 5
xdotool mousemove --window "$window" 700 100  # the cursor away from the boxes' buttons
# The page is typed out when two screenshots a moment apart show the same (the wait icon
# blinks: its corner is left out).
settled() {  # settled A B: true when A and B show the same outside the wait icon's corner
  local cut=(-fill black -draw "rectangle 736,536 799,619")
  convert "$artefacts/$1.png" "${cut[@]}" "$work/s1.png"
  convert "$artefacts/$2.png" "${cut[@]}" "$work/s2.png"
  [ "$(compare -metric AE -fuzz 2% "$work/s1.png" "$work/s2.png" null: 2>&1 | awk '{ print $1 }')" = 0 ]
}
shot page || fail "no screenshot"
same=0
for _ in $(seq 1 30); do
  sleep 1
  shot page_later
  if settled page page_later; then
    same=$((same + 1))
    [ "$same" -ge 2 ] && break
  else
    same=0
    cp "$artefacts/page_later.png" "$artefacts/page.png"
  fi
done
rm -f "$artefacts/page_later.png"

# 1. The close request asks inside the window; Esc keeps the game.
"$wm_close" "$window" || fail "the close request could not be sent"
sleep 1.5
shot close_box
d=$(differs page close_box)
echo "close request: $d of the box's area changed"
awk -v d="$d" 'BEGIN { exit !(d > 0.05) }' || fail "no box showed in the window on the close request"
# Behind the box the picture is the last frame the player saw: outside the box nothing moved.
# (The page's wait icon blinks: its corner is left out too.)
outside() {  # outside A B: pixels that differ between A and B outside the boxes' area
  local cut=(-fill black -draw "rectangle 200,200 600,420" -draw "rectangle 736,536 799,619")
  convert "$artefacts/$1.png" "${cut[@]}" "$work/a.png"
  convert "$artefacts/$2.png" "${cut[@]}" "$work/b.png"
  compare -metric AE -fuzz 2% "$work/a.png" "$work/b.png" null: 2>&1 | awk '{ print $1 }'
}
n=$(outside page close_box)
echo "close request: $n pixels outside the box differ from the page"
[ "$n" = 0 ] || fail "the picture behind the close box is not the page the player saw"
share=$(cpu_share 3)
echo "CPU while the close box stands open: $share % of one core"
awk -v s="$share" 'BEGIN { exit !(s < 5) }' || fail "the open box takes $share % of a core"
alive || fail "the program ended on the close request alone"
focus
key Escape
sleep 1.5
shot after_escape
alive || fail "Esc on the close box ended the program"
d=$(differs page after_escape)
echo "after Esc: $d of the box's area differs from the page"
awk -v d="$d" 'BEGIN { exit !(d < 0.02) }' || fail "the box did not go on Esc"

# 2. Ctrl+Z asks first; nothing moves while the question stands; N keeps the page.
focus
xdotool keydown ctrl
key z
xdotool keyup ctrl
sleep 1.5
shot step_back_box
sleep 2
shot step_back_box_later
d=$(differs page step_back_box)
echo "Ctrl+Z: $d of the box's area changed"
awk -v d="$d" 'BEGIN { exit !(d > 0.05) }' || fail "no question showed on Ctrl+Z"
d=$(differs step_back_box step_back_box_later $whole)
awk -v d="$d" 'BEGIN { exit !(d < 0.001) }' || fail "the picture moved while the Ctrl+Z question stood ($d)"
key n
sleep 1.5
shot after_no
d=$(differs after_escape after_no $whole)
echo "after N: $d of the window differs from the picture before Ctrl+Z"
awk -v d="$d" 'BEGIN { exit !(d < 0.01) }' || fail "answering N did not leave the page as it was"

# 3. The system settings dialog from the keyboard: Alt opens the menu bar (システム with its
# first item), three Downs go to システム設定, Enter opens it; then it stands untouched.
focus
key Alt_L
sleep 0.7
shot menu_open
share=$(cpu_share 3)
echo "CPU while the menu stands open: $share % of one core"
awk -v s="$share" 'BEGIN { exit !(s < 5) }' || fail "the open menu takes $share % of a core"
for _ in 1 2 3; do
  key Down
  sleep 0.2
done
shot menu_item
key Return
sleep 1.5
shot settings_dialog
d=$(differs page settings_dialog)
echo "system settings: $d of the box's area changed"
awk -v d="$d" 'BEGIN { exit !(d > 0.05) }' || fail "the system settings dialog did not open from the keyboard"
share=$(cpu_share 4)
echo "CPU while the system settings dialog stands open: $share % of one core"
n=$(outside after_no step_back_box)
echo "Ctrl+Z: $n pixels outside the question differ from the page before it"
[ "$n" = 0 ] || fail "the picture behind the Ctrl+Z question is not the page the player saw"
awk -v s="$share" 'BEGIN { exit !(s < 5) }' || fail "the open dialog takes $share % of a core"
key Escape
sleep 1
shot after_dialog

# 4. The close request answered Y ends the program as a confirmed quit (status 0, no message).
"$wm_close" "$window" || fail "the close request could not be sent"
sleep 1.5
shot close_box_again
focus
key y
for _ in $(seq 1 50); do
  alive || break
  sleep 0.1
done
if alive; then
  fail "Y on the close box did not end the program"
else
  wait "$program_pid"
  code=$?
  program_pid=""
  echo "the program ended with status $code"
  [ "$code" -eq 0 ] || fail "the program ended with $code, not with the quit status 0"
  grep -q "Exception Error" "$artefacts/program.log" && fail "the quit was reported as an error"
fi
echo "--- program output"
cat "$artefacts/program.log"
if grep -q 'Sanitizer' "$artefacts/program.log"; then
  fail "the sanitizers reported an error"
fi
echo "screenshots in $artefacts"
exit $status
