# What the real-program checks on the demo game share, sourced by tests/app/*_smoke.sh:
#   . "$(dirname "$0")/smoke_lib.sh" PROGRAM GAME_DIR
# sets program and game, makes the scratch folder $base (removed at the end, with the program
# stopped) and works on the caller's variables dir (the game folder at hand), pid and code.
# The caller defines fail MESSAGE.
program=$(readlink -f "$1")
game="$2"
[ -f "$game/system.saf" ] || { echo "FAIL: no demo game in $game"; exit 1; }
base=$(mktemp -d)
pid=""
smoke_cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "${smoke_cleanup_extra:-}" ] && eval "$smoke_cleanup_extra"
  rm -rf "$base"
}
trap smoke_cleanup EXIT

# make_game_folder DIR: a game folder of links to the demo game and the program, with an empty
# "save"; sets dir.
make_game_folder() {
  dir="$1"
  mkdir -p "$dir/save" || fail "cannot make $dir"
  for f in system.saf script.saf sound.saf; do ln -s "$(readlink -f "$game/$f")" "$dir/$f"; done
  ln -s "$program" "$dir/velora03"
}

# start_game [WRAPPER...]: runs the program in $dir with SDL's dummy drivers (through the
# wrapper, which ends by running its arguments), its output in $dir/../out.txt; sets pid. A copy
# already running for this user makes the start end at once with no output: it is tried again.
start_game() {
  out="$base/out.txt"
  local tries=0
  while :; do
    "$@" sh -c 'cd "$1" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy exec ./velora03' sh "$dir" \
      >"$out" 2>&1 &
    pid=$!
    sleep 0.5
    if ! kill -0 "$pid" 2>/dev/null && [ ! -s "$out" ] && [ "$tries" -lt 60 ]; then
      wait "$pid"
      tries=$((tries + 1))
      sleep 1
      continue
    fi
    return
  done
}

# wait_for_game: waits (at most 60 s) until the session has made the system data, then a second.
wait_for_game() {
  for _ in $(seq 1 600); do
    [ -f "$dir/save00.dat" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -f "$dir/save00.dat" ] || fail "the game was not reached"
  sleep 1
}

# end_game: ends the program with SIGTERM and waits at most 30 s; its exit code in $code.
end_game() {
  kill -TERM "$pid"
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end after SIGTERM"
  wait "$pid"
  code=$?
  pid=""
}
