#!/usr/bin/env bash
# The real program on the demo game on a Wayland desktop (weston's X11 back end inside Xvfb),
# its window decorated by libdecor's cairo plugin, which keeps its own hold on fontconfig: the
# program opens its window, and the quit signal ends it with status 0 (no abort at exit).
# A screenshot is kept in ARTEFACT_DIR.
#
#   xvfb_wayland_exit.sh GAME_DIR ARTEFACT_DIR
# Exit 0 pass, 1 fail, 77 skip (no Xvfb).
set -u
game=$1
artefacts=$2
. "$(dirname "$0")/xvfb_lib.sh"
check_tools weston import
check_game
mkdir -p "$artefacts"
rm -f "$artefacts"/*.png "$artefacts"/*.log
ls /usr/lib/*/libdecor/plugins-1/libdecor-cairo.so >/dev/null 2>&1 ||
  { echo "FAIL: libdecor's cairo plugin is missing (scripts/deps.sh installs it)"; exit 1; }

make_work
make_folder "$work/game"
start_xvfb 1280x800
echo "Xvfb on $DISPLAY"
use_lsan_suppressions
export XDG_RUNTIME_DIR=$work/run
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
weston --backend=x11-backend.so --socket=velora-test --width=1200 --height=760 \
  >"$artefacts/weston.log" 2>&1 &
weston_pid=$!
trap 'kill "$weston_pid" 2>/dev/null; xvfb_cleanup' EXIT
for _ in $(seq 1 100); do
  [ -S "$XDG_RUNTIME_DIR/velora-test" ] && break
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/velora-test" ] || { echo "FAIL: weston did not start"; cat "$artefacts/weston.log"; exit 1; }

status=0
fail() {
  echo "FAIL: $*"
  status=1
}
# Under the sanitizers the leak check stays off here: the Wayland driver's libraries (EGL,
# libdecor's plugin) are unloaded before the check, so what they keep cannot be told from
# ours, and the exit status is what this test is about (the X11 tests check the leaks).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
(cd "$work/game" && WAYLAND_DISPLAY=velora-test SDL_VIDEODRIVER=wayland SDL_AUDIODRIVER=dummy \
  exec ./velora03 -W) >"$artefacts/program.log" 2>&1 &
program_pid=$!
sleep 8
timeout 20 import -window root "$artefacts/wayland.png" 2>/dev/null
if kill -0 "$program_pid" 2>/dev/null; then
  kill -TERM "$program_pid"
  for _ in $(seq 1 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$program_pid"
  code=$?
  program_pid=""
  echo "the program ended with status $code"
  [ "$code" -eq 0 ] || fail "the program ended with $code, not 0"
else
  wait "$program_pid"
  echo "the program ended early with status $?"
  program_pid=""
  fail "the program did not run on Wayland"
fi
echo "--- program output"
cat "$artefacts/program.log"
grep -q 'Sanitizer' "$artefacts/program.log" && fail "the sanitizers reported an error"
exit $status
