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
program=$(readlink -f "$1")
game="$2"
[ -f "$game/system.saf" ] || { echo "FAIL: no demo game in $game"; exit 1; }
base=$(mktemp -d)
dir="$base/game"
cleanup() {
  chattr -i "$dir" "$dir/velora03.ini" "$dir/save00.dat" 2>/dev/null
  rm -rf "$base"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $1"
  [ -f "$base/out.txt" ] && tail -n 20 "$base/out.txt"; ls -la "$dir"; echo "code=${code:-}"
  exit 1
}
mkdir -p "$dir/save"
for f in system.saf script.saf sound.saf; do ln -s "$(readlink -f "$game/$f")" "$dir/$f"; done
ln -s "$program" "$dir/velora03"

# run [WRAPPER...]: starts the program in $dir (through the wrapper), waits for the game, ends
# it with SIGTERM; its exit code in $code. A copy already running for this user makes the start
# end at once with 0 and no output: then it is tried again.
run() {
  tries=0
  while :; do
    "$@" sh -c 'cd "$1" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy exec ./velora03' sh "$dir" \
      >"$base/out.txt" 2>&1 &
    pid=$!
    sleep 0.5
    if ! kill -0 "$pid" 2>/dev/null && [ ! -s "$base/out.txt" ] && [ "$tries" -lt 60 ]; then
      wait "$pid"
      tries=$((tries + 1))
      sleep 1
      continue
    fi
    break
  done
  # The game is reached when the session has made the system data (the first run), or as long
  # after the start as the first run took to get there, and two seconds more.
  if [ -z "${reach:-}" ]; then
    start=$(date +%s)
    for _ in $(seq 1 600); do
      [ -f "$dir/save00.dat" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    reach=$(($(date +%s) - start + 2))
  fi
  sleep "$reach"
  kill -0 "$pid" 2>/dev/null || { wait "$pid"; code=$?; fail "the program ended by itself ($code)"; }
  kill -TERM "$pid"
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; fail "the program did not end after SIGTERM"; }
  wait "$pid"
  code=$?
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
