#!/usr/bin/env bash
# The real program on the demo game under Xvfb: the first three pages are read (a screenshot of
# each once it is typed out), then Ctrl+Z answered with Y twice: the first shows the second
# page again as it was first seen, the second the first page; Enter then goes on to the second
# page again, as first seen.
#
#   xvfb_step_back.sh GAME_DIR ARTEFACT_DIR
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
start_xvfb 1024x768
echo "Xvfb on $DISPLAY"
use_lsan_suppressions

start_program "$work" "$artefacts/program.log" -W
wait_for_window "$artefacts/program.log"
settle_window
focus() { timeout 5 xdotool windowfocus "$window" 2>/dev/null || true; }
focus

status=0
fail() {
  echo "FAIL: $*"
  status=1
}
click() {
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
}
key() {
  xdotool keydown "$1"
  sleep 0.1
  xdotool keyup "$1"
}
# The page's wait icon blinks in the corner, and the side buttons show SKIP only on a page read
# before (so on every page a step back returns to): the column of the side buttons is left out
# of every comparison.
masked() {  # masked NAME OUT
  convert "$artefacts/$1.png" -fill black -draw "rectangle 745,455 799,619" "$2"
}
differing() {  # differing A B: pixels that differ between two screenshots (wait icon left out)
  masked "$1" "$work/a.png"
  masked "$2" "$work/b.png"
  compare -metric AE -fuzz 2% "$work/a.png" "$work/b.png" null: 2>&1 | awk '{ print $1 }'
}
# settle NAME: screenshots a moment apart until two in a row show the same (the page is typed
# out); the last is NAME.png.
settle() {
  local same=0
  shot "$1" || { fail "no screenshot"; return; }
  for _ in $(seq 1 30); do
    sleep 0.7
    shot "$1_later"
    if [ "$(differing "$1" "$1_later")" = 0 ]; then
      same=$((same + 1))
      [ "$same" -ge 2 ] && break
    else
      same=0
      cp "$artefacts/$1_later.png" "$artefacts/$1.png"
    fi
  done
  rm -f "$artefacts/$1_later.png"
}
step_back() {  # Ctrl+Z, then Y on its question
  focus
  xdotool keydown ctrl
  key z
  xdotool keyup ctrl
  sleep 1.5
  shot "$1_question"
  key y
  sleep 1
}

# Through the logo and the title ("はじめから") to the first page.
xdotool mousemove --window "$window" 400 300
click
sleep 3
xdotool mousemove --window "$window" 572 372
sleep 0.5
click
sleep 3
xdotool mousemove --window "$window" 700 100
focus
settle page1
key Return
sleep 1
settle page2
key Return
sleep 1
settle page3
for pair in "page1 page2" "page2 page3" "page1 page3"; do
  set -- $pair
  n=$(differing "$1" "$2")
  echo "$1 and $2 differ in $n pixels"
  [ "${n:-0}" -gt 1000 ] || fail "$1 and $2 look the same: the pages did not turn"
done

step_back back1
settle back_to_page2
n=$(differing page2 back_to_page2)
echo "first step back: $n pixels differ from page 2 as first seen"
[ "$n" = 0 ] || fail "the first step back does not show page 2 as it was"
n=$(differing back1_question back_to_page2)
[ "${n:-0}" -gt 0 ] || fail "no question showed on Ctrl+Z"

step_back back2
settle back_to_page1
n=$(differing page1 back_to_page1)
echo "second step back: $n pixels differ from page 1 as first seen"
[ "$n" = 0 ] || fail "the second step back does not show page 1 as it was"

key Return
sleep 1
settle page2_again
n=$(differing page2 page2_again)
echo "Enter after the step backs: $n pixels differ from page 2 as first seen"
[ "$n" = 0 ] || fail "the story does not go on from page 1 to page 2"

kill -TERM "$program_pid"
for _ in $(seq 1 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$program_pid" 2>/dev/null; then
  fail "the program did not end on SIGTERM"
else
  wait "$program_pid"
  code=$?
  [ "$code" -eq 0 ] || fail "the program ended with $code"
  program_pid=""
fi
echo "--- program output"
cat "$artefacts/program.log"
grep -q 'Sanitizer' "$artefacts/program.log" && fail "the sanitizers reported an error"
echo "screenshots in $artefacts"
exit $status
