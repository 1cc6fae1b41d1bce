#!/bin/sh
# The real program started through a link in a game folder whose start script has an unknown
# command on line 3, with SDL's dummy drivers and without sound (-S): the compiler's report
# names the start script and the line on stderr, and the program ends with 1.
#
#   compile_error_smoke.sh PROGRAM SAFPACK
set -u
export LC_ALL=C
program="$1"
safpack="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
game="$dir/game"
mkdir -p "$game/script/data" "$game/script/sound" "$dir/system"

# A 1 x 1 GDT picture: four 16-bit words 1, 2, 3, 4, the name's length and the name, and at
# offset 30 a 40-byte BITMAPINFOHEADER (32 bits a pixel) followed by the pixel.
gdt() {
  len=$(printf %s "$1" | wc -c)
  printf '\001\000\002\000\003\000\004\000'
  printf "\\$(printf %03o "$len")"
  printf %s "$1"
  head -c $((30 - 9 - len)) /dev/zero
  printf '\050\000\000\000\001\000\000\000\001\000\000\000\001\000\040\000'
  head -c 24 /dev/zero
  printf '\377\000\000\377'
}
# The interface sheet in the system pack; the brand picture, the branch table and the start
# script in the game's script folder (CP932: "あ" is 0x82 0xA0).
gdt SYSTEM >"$dir/system/SYSTEM.gdt"
"$safpack" create "$game/system.saf" "$dir/system" || { echo "FAIL: safpack"; exit 1; }
gdt brand >"$game/script/data/brand.gdt"
printf 'START\r\n' >"$game/script/data/iv.txt"
printf '\202\240\r\n\r\n.XYZ a\r\n' >"$game/script/data/_start.txt"
ln -s "$program" "$game/velora03"

cd "$game" || exit 1
# A copy of the program already running for this user (another test on this machine) makes
# this one end at once with 0 and no output: wait for it and try again.
tries=0
while :; do
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./velora03 -S >"$dir/out.txt" 2>"$dir/err.txt"
  code=$?
  [ "$code" -eq 0 ] && [ ! -s "$dir/err.txt" ] && [ "$tries" -lt 60 ] || break
  tries=$((tries + 1))
  sleep 1
done
cat "$dir/err.txt"
[ "$code" -eq 1 ] || { echo "FAIL: exit code $code, expected 1"; exit 1; }
grep -qx '_start.txt(3): Compile Error: コマンド名が違います。' "$dir/err.txt" ||
  { echo "FAIL: no compile error report for line 3 on stderr"; exit 1; }
grep -q 'Velora。～tessera3 Exception Error' "$dir/err.txt" || { echo "FAIL: no report caption"; exit 1; }
echo "ok"
