#!/bin/sh
# The real program started in an empty game folder (through a link, as a player would place
# it): it must report the missing data through the message box's stderr fallback and end with 1.
set -u
program="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ln -s "$program" "$dir/velora03"
cd "$dir" || exit 1
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./velora03 >"$dir/out.txt" 2>&1
code=$?
cat "$dir/out.txt"
[ "$code" -eq 1 ] || { echo "exit code $code, expected 1"; exit 1; }
grep -q 'Velora。～tessera3 Exception Error' "$dir/out.txt" || { echo "no report caption"; exit 1; }
grep -q 'データがありません。' "$dir/out.txt" || { echo "no missing-data text"; exit 1; }
[ -f "$dir/velora03.ini" ] || { echo "settings not written in the game folder"; exit 1; }
echo "ok"
