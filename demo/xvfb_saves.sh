#!/usr/bin/env bash
# The real program under Xvfb with damaged saves: "つづきから" on a slot whose background
# picture is missing is refused (the dialog stays open and the title goes on after it), a
# quick save that cannot be written is told and the story goes on, and a quick load passes
# over a cut-short newest quick save and loads the one before it. Screenshots of each step.
#
#   xvfb_saves.sh GAME_DIR ARTEFACT_DIR
# Exit 0 pass, 1 fail, 77 skip (no Xvfb).
set -u
game=$1
artefacts=$2
. "$(dirname "$0")/xvfb_lib.sh"
check_tools xdotool xwininfo import convert
check_game
mkdir -p "$artefacts"
rm -f "$artefacts"/*.png "$artefacts"/program.log

# A fresh game folder (the program writes its settings and saves beside itself), with a
# system data file that selects slot 1 in the load dialog and a slot 1 whose background
# names a picture the game does not have; "save/quick.dat" is a folder, so that a quick save
# cannot be written.
make_work
make_folder "$work"
mkdir -p "$work/save/quick.dat"
python3 - "$work" <<'PY'
import os, struct, sys
work = sys.argv[1]
def field(b, n): return b + b"\0" * (n - len(b))
record = struct.pack("<i", 0) + field("森野".encode("cp932"), 64) + field("健司".encode("cp932"), 64)
open(os.path.join(work, "save00.dat"), "wb").write(record + bytes(2048) + b"\0\0")
slot = struct.pack("<I", 0) + field(b"broken", 36) + struct.pack("<8H", 2026, 12, 6, 19, 6, 0, 0, 0)
slot += struct.pack("<i", 1) + bytes(65576) + field(b"\x02B010001", 32) + bytes(4 * 32) + b"\0\0"
open(os.path.join(work, "save", "save01.dat"), "wb").write(slot)
PY

start_xvfb 1024x768
echo "Xvfb on $DISPLAY"
use_lsan_suppressions

start_program "$work" "$artefacts/program.log" -W
wait_for_window "$artefacts/program.log"
echo "window $window: $(xwininfo -id "$window" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' ')"
timeout 5 xdotool windowfocus "$window" 2>/dev/null || true

# Every xdotool call is bounded: on a window that is gone it can wait for ever.
click() {  # a press held for a few frames, as a player's click is
  timeout 5 xdotool mousedown 1
  sleep 0.15
  timeout 5 xdotool mouseup 1
}
key() {
  timeout 5 xdotool keydown "$1"
  sleep 0.15
  timeout 5 xdotool keyup "$1"
}
at() { timeout 5 xdotool mousemove --window "$window" "$1" "$2"; sleep 0.4; }
# Ends the test when the program is gone.
need_alive() {
  kill -0 "$program_pid" 2>/dev/null && return 0
  echo "FAIL: the program ended $1"
  cat "$artefacts/program.log"
  exit 1
}
alive() { kill -0 "$program_pid" 2>/dev/null; }
status=0
fail() { echo "FAIL: $*"; status=1; }
logged() { grep -qF -- "$1" "$artefacts/program.log"; }

# Window positions (the menu bar strip is 20 pixels above the 800 x 600 client area).
title_x=572 load_y=440 new_y=392      # the title's "つづきから" and "はじめから"
side_x=760 qsave_y=543 qload_y=567    # the message window's Q.SAVE and Q.LOAD
yes_x=336 yes_y=230                   # "はい" of the in-game question

sleep 3
at 400 300; click; sleep 3                   # past the brand logo
at $title_x $load_y; click; sleep 2
shot 1_load_dialog
key Return; sleep 1.5                        # OK on slot 1
shot 2_refused
key Return; sleep 1                          # the box, where one is drawn
need_alive "on the damaged slot"
logged "save: slot 1 is damaged" || fail "slot 1 was not refused as damaged"
logged "Exception Error" && fail "the damaged slot ended the game"
key Escape; sleep 1.5
shot 3_title_again
need_alive "after the dialog"

at $title_x $new_y; click; sleep 6
shot 4_first_page
at $side_x $qsave_y; click; sleep 1.5
shot 5_quick_save_failed
key Return; sleep 4                          # the box, where one is drawn, or the next page
logged "save: save/quick.dat could not be written" || fail "the quick save did not fail"
need_alive "after the failed quick save"

# Two quick saves on two pages (the folder in the way gone), then the newest cut short.
rm -rf "$work/save/quick.dat"
at $side_x $qsave_y; click; sleep 3
at 400 300; key Return; sleep 4
at $side_x $qsave_y; click; sleep 3
[ -f "$work/save/save91.dat" ] && [ -f "$work/save/save92.dat" ] || fail "no two quick saves"
python3 -c 'import sys; p = sys.argv[1]; d = open(p, "rb").read(); open(p, "wb").write(d[:-1])' \
  "$work/save/save91.dat"
shot 6_second_page
at $side_x $qload_y; click; sleep 1.5
shot 7_question
at $yes_x $yes_y; click; sleep 6
shot 8_after_quick_load
logged "save: quick save 91 is damaged, passed over" || fail "slot 91 was not passed over"
logged "Load Start (number=91)" || fail "slot 92 was not loaded"
need_alive "after the quick load"

# F12 held is the quit key.
timeout 5 xdotool windowfocus "$window" 2>/dev/null || true
timeout 5 xdotool keydown F12
for _ in $(seq 1 50); do
  alive || break
  sleep 0.1
done
timeout 5 xdotool keyup F12 2>/dev/null || true
if alive; then
  fail "the window did not close on F12"
else
  wait "$program_pid"
  program_pid=""
fi
echo "--- program output"
cat "$artefacts/program.log"
grep -q 'Sanitizer' "$artefacts/program.log" && fail "the sanitizers reported an error"
echo "screenshots in $artefacts"
exit $status
