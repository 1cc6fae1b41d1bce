# The set-up the real-window tests share, sourced by demo/xvfb_*.sh:
#   . "$(dirname "$0")/xvfb_lib.sh"
# The functions work on the caller's variables game (the demo game's folder), artefacts (where
# screenshots and logs go), work (the test's scratch folder), xvfb_pid, program_pid and window.

xvfb_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# xdotool ARGS...: xdotool with a time limit. A call can block for good (seen with a key let go
# just as the program's window went away); the test then fails or goes on instead of hanging
# until ctest's time-out.
xdotool() {
  timeout 20 "$(type -P xdotool)" "$@"
}

# check_tools TOOL...: skips the test (exit 77) without Xvfb, fails it (exit 1) when one of the
# tools is missing.
check_tools() {
  command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed: skipped"; exit 77; }
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
  done
}

# check_game: fails the test when $game holds no demo game.
check_game() {
  [ -f "$game/system.saf" ] && [ -e "$game/velora03" ] || { echo "FAIL: no demo game in $game"; exit 1; }
}

# stop_program: ends the program, if it runs.
stop_program() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  program_pid=""
}

# stop_xvfb: ends the X server, if it runs.
stop_xvfb() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}

# make_work: a fresh scratch folder in $work, removed (with the program and the X server
# stopped) when the test ends.
make_work() {
  work=$(mktemp -d)
  xvfb_pid=""
  program_pid=""
  trap xvfb_cleanup EXIT
  trap "exit 1" TERM INT
}
xvfb_cleanup() {
  stop_program
  stop_xvfb
  exec 3<&- 2>/dev/null
  rm -rf "$work"
}

# make_folder DIR: a game folder of links to the demo game (the program writes its settings
# and saves beside itself).
make_folder() {
  mkdir -p "$1"
  local f
  for f in system.saf script.saf sound.saf velora03; do
    ln -s "$(readlink -f "$game/$f")" "$1/$f"
  done
}

# start_xvfb WxH: a fresh X server of that size on a display it chooses itself (-displayfd; a
# second try when a display number was taken at the same moment by another server); sets
# DISPLAY.
start_xvfb() {
  local display="" try
  for try in 1 2 3; do
    exec 3< <(Xvfb -displayfd 1 -screen 0 "$1x24" -nolisten tcp -noreset 2>"$work/xvfb.log" & echo "pid $!")
    read -r _ xvfb_pid <&3
    display=""
    for _ in $(seq 1 300); do
      if read -r -t 0.1 display <&3 && [ -n "$display" ]; then break; fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
    done
    [ -n "$display" ] && break
    stop_xvfb
    sleep 0.5
  done
  [ -n "$display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  export DISPLAY=":$display"
}

# use_lsan_suppressions: under the sanitizers, the leak suppressions of the tests plus those of
# the X11 driver.
use_lsan_suppressions() {
  local supp="$work/lsan.supp" old_supp
  cat "$xvfb_lib_dir/lsan_x11.supp" >"$supp"
  old_supp=$(printf '%s' "${LSAN_OPTIONS:-}" | sed -n 's/.*suppressions=\([^:]*\).*/\1/p')
  [ -n "$old_supp" ] && [ -f "$old_supp" ] && cat "$old_supp" >>"$supp"
  export LSAN_OPTIONS="suppressions=$supp"
}

# start_program FOLDER LOG ARGS...: runs the game of FOLDER on the X11 driver, its output to
# LOG; sets program_pid.
start_program() {
  local folder=$1 log=$2
  shift 2
  (cd "$folder" && SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy exec ./velora03 "$@") >"$log" 2>&1 &
  program_pid=$!
}

# window_place: the window's place and size on the screen as "X Y W H" (empty when gone).
window_place() {
  timeout 5 xwininfo -id "$window" 2>/dev/null | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { if (w) print x, y, w, h }'
}

# settle_window: SDL may make the window again when it sets up its renderer (slowly under the
# sanitizers): after a moment, window is the program's visible window that is still there.
settle_window() {
  sleep 3
  local w
  for _ in $(seq 1 50); do
    for w in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
      xwininfo -id "$w" >/dev/null 2>&1 && window=$w
    done
    xwininfo -id "$window" >/dev/null 2>&1 && break
    sleep 0.1
  done
}

# wait_for_window LOG: waits for the program's window (found by its pid) and sets window,
# win_x, win_y, win_w and win_h; fails the test with LOG shown when none opens. The renderer
# may make the window again: the window is the one whose place and size stay the same over
# two looks (and, with `want` set to WxH, has that size).
wait_for_window() {
  window="" win_x="" win_y="" win_w="" win_h=""
  local last="" now=""
  for _ in $(seq 1 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | tail -n 1)
    now=""
    [ -n "$window" ] && now=$(window_place)
    if [ -n "$now" ] && [ "$now" = "$last" ] &&
      { [ -z "${want:-}" ] || [ "$(echo "$now" | awk '{ print $3 "x" $4 }')" = "$want" ]; }; then
      break
    fi
    last=$now
    sleep 0.1
  done
  if [ -z "$now" ]; then
    echo "FAIL: the program opened no window"
    cat "$1"
    exit 1
  fi
  read -r win_x win_y win_w win_h <<<"$now"
}

# shot NAME: the window's area of the root window as $artefacts/NAME.png (import of the window
# itself can wait forever without a window manager).
shot() {
  local x y w h
  read -r x y w h < <(window_place)
  [ -n "${w:-}" ] || return 1
  timeout 20 import -window root -crop "${w}x$h+$x+$y" +repage "$artefacts/$1.png" 2>/dev/null
}
