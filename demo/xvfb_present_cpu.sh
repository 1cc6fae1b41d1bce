#!/usr/bin/env bash
# What showing the picture costs: the real program on the demo game under Xvfb, in a window
# (800 x 620 on a 1024 x 768 screen) and in full screen on a 1920 x 1080 screen. On the first
# page of the story the whole process's CPU time (every thread: /proc/PID/stat) is measured
# over a few seconds while the page is typed (the slowest message speed) and while it waits for the
# click (the wait icon blinking), and printed in % of one core. The figures are never judged:
# the test fails only when the program or its window does not come up.
# Screenshots of the typed page are left in ARTEFACT_DIR.
#
#   xvfb_present_cpu.sh GAME_DIR ARTEFACT_DIR
# Exit 0 pass, 1 fail, 77 skip (no Xvfb).
set -u
game=$1
artefacts=$2
. "$(dirname "$0")/xvfb_lib.sh"
check_tools xdotool xwininfo import
check_game
mkdir -p "$artefacts"
rm -f "$artefacts"/cpu_*.png "$artefacts"/cpu_*.log
make_work
use_lsan_suppressions
status=0

# ticks PID: user + system CPU ticks of the whole process (all its threads).
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
# cpu_share SECONDS: the program's and the X server's CPU over that many seconds, in % of one
# core, as "PROGRAM XSERVER".
cpu_share() {
  local hz t0 t1 x0 x1
  hz=$(getconf CLK_TCK)
  t0=$(ticks "$program_pid") x0=$(ticks "$xvfb_pid")
  sleep "$1"
  t1=$(ticks "$program_pid") x1=$(ticks "$xvfb_pid")
  awk -v a="$t0" -v b="$t1" -v c="$x0" -v d="$x1" -v hz="$hz" -v s="$1" \
    'BEGIN { printf "%.1f %.1f\n", (b - a) / hz / s * 100, (d - c) / hz / s * 100 }'
}

# Client coordinates to the screen: below the 20-pixel menu bar strip in a window, through the
# letterbox scaling in full screen.
screen_xy() {
  awk -v cx="$1" -v cy="$2" -v m="$mode" -v w="$win_w" -v h="$win_h" -v x="$win_x" -v y="$win_y" '
    BEGIN { if (m == "window") { s = 1; ox = x; oy = y + 20 }
            else { s = w / 800 < h / 600 ? w / 800 : h / 600
                   ox = x + (w - 800 * s) / 2; oy = y + (h - 600 * s) / 2 }
            printf "%d %d\n", ox + (cx + 0.5) * s, oy + (cy + 0.5) * s }'
}
click_at() {  # click_at X Y: a player's click at client coordinates
  xdotool mousemove $(screen_xy "$1" "$2")
  sleep 0.3
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
}

# measure NAME SCREEN FULL: one run; prints the figures.
measure() {
  local name=$1 screen=$2 full=$3
  start_xvfb "$screen"
  make_folder "$work/$name"
  printf '[VELORA03]\r\nFullScreen=%s\r\nMessageWait=3\r\n' "$full" >"$work/$name/velora03.ini"
  start_program "$work/$name" "$artefacts/cpu_$name.log"
  want="" wait_for_window "$artefacts/cpu_$name.log"
  if [ "$full" = 1 ]; then
    mode=full
    for _ in $(seq 1 50); do
      [ "$win_w" -ge 1900 ] && break
      sleep 0.1
      wait_for_window "$artefacts/cpu_$name.log"
    done
  else
    mode=window
  fi
  echo "$name: window ${win_w}x$win_h at $win_x,$win_y"
  # Through the logo and the title ("はじめから") to the first page.
  click_at 400 300
  sleep 6
  xdotool mousemove $(screen_xy 560 365)
  sleep 0.5
  click_at 572 370
  sleep 1.5
  click_at 572 370
  sleep 3
  xdotool mousemove $(screen_xy 700 100)
  # The first page has come in; after it, the second page is typed from the click on.
  sleep 6
  alive || { fail "$name: the program ended"; return; }
  click_at 400 300
  sleep 0.3
  shot "cpu_${name}_typing_start"
  local typing typing_x wait wait_x
  read -r typing typing_x < <(cpu_share 1.6)
  shot "cpu_${name}_typing_end"
  sleep 6
  shot "cpu_${name}_page"
  read -r wait wait_x < <(cpu_share 4)
  echo "$name: typing a page $typing % of one core (Xvfb $typing_x %)"
  echo "$name: page wait $wait % of one core (Xvfb $wait_x %)"
  alive || fail "$name: the program ended"
  stop_program
  stop_xvfb
}
alive() { kill -0 "$program_pid" 2>/dev/null; }
fail() {
  echo "FAIL: $1"
  status=1
}

measure window 1024x768 0
measure full 1920x1080 1
exit $status
