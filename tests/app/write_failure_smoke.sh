#!/bin/bash
# The real program on the demo game, with SDL's dummy drivers, in a game folder whose
# "velora03.ini" and "save00.dat" cannot be replaced at the quit (the folder mounted read-only
# in a mount namespace of the run's own, or where that cannot be had, both files and the folder
# made immutable): the quit tells the player of each file it could not save (the box's text is
# kept on stderr), ends with 1, and leaves both files byte for byte as they were. Then, with
# the folder writable again, a run ends with 0.
#
#   write_failure_smoke.sh PROGRAM GAME_DIR
set -u
export LC_ALL=C
fail() {
  echo "FAIL: $1"
  [ -f "$base/out.txt" ] && tail -n 20 "$base/out.txt"
  exit 1
}
. "$(dirname "$0")/smoke_lib.sh" "$1" "$2"
smoke_cleanup_extra='chattr -i "$dir" "$dir/velora03.ini" "$dir/save00.dat" 2>/dev/null'
make_game_folder "$base/game"

# run [WRAPPER...]: the program in $dir (through the wrapper) until the game is reached (the
# first run: the session has made the system data; later runs: as long after the start as the
# first run took, and two seconds more), then SIGTERM; the exit code in $code.
run() {
  start_game "$@"
  if [ -z "${reach:-}" ]; then
    start=$(date +%s)
    wait_for_game
    reach=$(($(date +%s) - start + 2))
  fi
  sleep "$reach"
  kill -0 "$pid" 2>/dev/null || { wait "$pid"; code=$?; pid=""; fail "the program ended by itself ($code)"; }
  end_game
}

# A first run makes both files.
run
[ "$code" -eq 0 ] || fail "first run: exit code $code, expected 0"
[ -f "$dir/velora03.ini" ] && [ -f "$dir/save00.dat" ] || fail "first run: the files were not made"
cp "$dir/velora03.ini" "$base/ini.before"
cp "$dir/save00.dat" "$base/dat.before"

if unshare -m true 2>/dev/null; then
  how="a read-only mount"
  run unshare -m sh -c 'mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" "$0" && exec "$@"' "$dir"
elif chattr +i "$dir/velora03.ini" "$dir/save00.dat" "$dir" 2>/dev/null; then
  how="immutable files"
  run
  chattr -i "$dir" "$dir/velora03.ini" "$dir/save00.dat"
else
  fail "neither a mount namespace nor immutable files can be had here"
fi
[ "$code" -eq 1 ] || fail "$how: exit code $code at a quit whose writes failed, expected 1"
grep -q 'velora03.iniを保存できませんでした。' "$base/out.txt" || fail "$how: no box for velora03.ini"
grep -q 'save00.datを保存できませんでした。' "$base/out.txt" || fail "$how: no box for save00.dat"
cmp -s "$dir/velora03.ini" "$base/ini.before" || fail "$how: velora03.ini changed"
cmp -s "$dir/save00.dat" "$base/dat.before" || fail "$how: save00.dat changed"
ls "$dir" | grep -q 'velora03-tmp' && fail "$how: a temporary was left"

run
[ "$code" -eq 0 ] || fail "writable again: exit code $code, expected 0"
echo "ok: $how"
