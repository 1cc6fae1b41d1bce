#!/bin/bash
# The real program on the demo game, with SDL's dummy drivers, in game folders of unusual
# paths: a plain one, one of more than 300 bytes of blanks and Japanese, and one with "café"
# and an emoji. Each run is ended by a signal (SIGTERM, SIGINT, SIGHUP) once the game is
# reached: the program must end with 0 after its normal shutdown, which writes "velora03.ini"
# beside the link (not in a parent folder) and the system data "save00.dat". Temporaries left
# by a save killed half-way ("~velora03-tmp.<name>.XXXXXX", the quick save's included) are gone
# after the start; other files stay, a player's "save00.dat.tmpbackup" among them.
# A folder with "café" and no game keeps its settings too. Last, a switches file named in
# Options is read even behind the 300-byte path: a missing one is reported.
#
#   quit_signals_smoke.sh PROGRAM GAME_DIR
set -u
program=$(readlink -f "$1")
game="$2"
[ -f "$game/system.saf" ] || { echo "FAIL: no demo game in $game"; exit 1; }
base=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  rm -rf "$base"
}
trap cleanup EXIT
failed=0
# fail: reports the failure of the case at hand, ends it (a case runs in a subshell) and lets
# the others run.
fail() {
  echo "FAIL: $1"
  [ -f "$dir/out.txt" ] && cat "$dir/out.txt"
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  exit 1
}

# A path of more than 300 bytes: nested folders of Japanese words and blanks (a name on disk
# holds at most 255 bytes).
long="$base/long"
while [ "$(printf %s "$long" | wc -c)" -lt 300 ]; do long="$long/ゲーム の フォルダ 星見坂"; done

make_folder() {
  dir="$1"
  mkdir -p "$dir/save" || fail "cannot make $dir"
  for f in system.saf script.saf sound.saf; do ln -s "$(readlink -f "$game/$f")" "$dir/$f"; done
  ln -s "$program" "$dir/velora03"
  printf 'x' >"$dir/save/~velora03-tmp.save04.dat.Ab12Cd"
  printf 'x' >"$dir/save/~velora03-tmp.quick.dat.Qu1ck0"
  printf 'x' >"$dir/~velora03-tmp.velora03.ini.Xy34Zw"
  printf 'x' >"$dir/~velora03-tmp.save00.dat.0a1B2c"
  printf 'x' >"$dir/notes.txt.tmpAb12Cd"  # not one of the program's files
  printf 'x' >"$dir/save00.dat.tmpbackup"  # a player's own file
}

# start: runs the program in $dir in the background ($pid). A copy already running for this
# user makes it end at once with 0 and no output: wait for it and try again.
start() {
  tries=0
  while :; do
    (cd "$dir" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy exec ./velora03 "$@") \
      >"$dir/out.txt" 2>&1 &
    pid=$!
    sleep 0.5
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      code=$?
      if [ "$code" -eq 0 ] && [ ! -s "$dir/out.txt" ] && [ "$tries" -lt 60 ]; then
        tries=$((tries + 1))
        sleep 1
        continue
      fi
      pid=""
      return "$code"
    fi
    return 255  # running
  done
}

# finish: waits at most 30 s for the program to end; its exit code in $code.
finish() {
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    pid=""
    fail "the program did not end after the signal"
  fi
  wait "$pid"
  code=$?
  pid=""
}

run_case() {
  dir="$1"
  sig="$2"
  make_folder "$dir"
  start
  [ $? -eq 255 ] || fail "the program ended before the game was reached"
  # The game is reached when the session has made the system data.
  for _ in $(seq 1 300); do
    [ -f "$dir/save00.dat" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -f "$dir/save00.dat" ] || fail "the game was not reached"
  sleep 1
  touch "$dir/marker"
  sleep 0.1
  kill "-$sig" "$pid"
  finish
  [ "$code" -eq 0 ] || fail "$sig: exit code $code, expected 0 ($dir)"
  [ -f "$dir/velora03.ini" ] || fail "$sig: no settings file beside the link ($dir)"
  [ "$dir/velora03.ini" -nt "$dir/marker" ] || fail "$sig: the settings were not written at the end"
  tr -d '\r' <"$dir/velora03.ini" | grep -qx 'MessageSkip=3' || fail "$sig: the settings file is not complete"
  [ "$dir/save00.dat" -nt "$dir/marker" ] || fail "$sig: the system data was not written at the end"
  [ ! -e "$(dirname "$dir")/velora03.ini" ] || fail "$sig: a settings file was written into the parent folder"
  for stale in save/~velora03-tmp.save04.dat.Ab12Cd save/~velora03-tmp.quick.dat.Qu1ck0 \
    '~velora03-tmp.velora03.ini.Xy34Zw' '~velora03-tmp.save00.dat.0a1B2c'; do
    [ ! -e "$dir/$stale" ] || fail "the stale temporary $stale is still there"
  done
  [ -f "$dir/notes.txt.tmpAb12Cd" ] || fail "a file that is not the program's was removed"
  [ -f "$dir/save00.dat.tmpbackup" ] || fail "the player's save00.dat.tmpbackup was removed"
  echo "ok: $sig in $dir"
}

options_case() {
  dir="$1"
  [ -d "$dir" ] || make_folder "$dir"
  printf '[VELORA03]\r\nOptions=@missing-switches.txt\r\n' >"$dir/velora03.ini"
  start
  code=$?
  if [ "$code" -eq 255 ]; then
    kill -TERM "$pid"
    finish
  fi
  grep -q "File not found 'missing-switches.txt'" "$dir/out.txt" || fail "the switches file in Options was not read ($dir)"
  [ "$code" -eq 1 ] || fail "exit code $code for a missing switches file, expected 1"
  echo "ok: Options read in $dir"
}

# A folder without a game: the program ends by itself (the missing-data report, exit 1), and
# its settings are written all the same.
empty_case() {
  dir="$1"
  mkdir -p "$dir" && ln -s "$program" "$dir/velora03"
  start
  code=$?
  # A loaded machine (the sanitizers) may take longer than start's look to reach the report.
  [ "$code" -eq 255 ] && finish
  [ "$code" -eq 1 ] || fail "exit code $code in an empty folder, expected 1 ($dir)"
  grep -q 'データがありません。' "$dir/out.txt" || fail "no missing-data report ($dir)"
  [ -f "$dir/velora03.ini" ] || fail "no settings file beside the link ($dir)"
  echo "ok: settings kept in the empty $dir"
}

(empty_case "$base/empty café 🎮") || failed=1
(run_case "$base/plain game" TERM) || failed=1
(run_case "$long" INT) || failed=1
(run_case "$base/café 🎮/ゲーム" HUP) || failed=1
# Options names a switches file that does not exist: its report shows that the word reached the
# argument reader behind the long path.
(options_case "$long") || failed=1
[ "$failed" -eq 0 ] || exit 1
echo "ok"
