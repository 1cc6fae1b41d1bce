#!/usr/bin/env bash
# Packs of every version, plain and scrambled, stored and zlib, written by safpack and read
# back byte for byte through its list, cat and extract commands; bad input fails with one line
# on stderr and status 1.
set -euo pipefail
tool=${SAFPACK:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

lines() { awk -v n="$1" -v t="$2" 'BEGIN { for (i = 0; i < n; i++) print t }'; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# Sources: a flat folder for version 3, a tree for the others.
flat=$work/flat
mkdir -p "$flat"
printf 'RIFF....WAVEfmt ' >"$flat/SUBMIT.WAV"
head -c 5000 /dev/urandom >"$flat/noise.bin"
lines 300 'compressible text line' >"$flat/TWELVECH.TXT"
printf 'OggS-not-really' >"$flat/a.ogg"

tree=$work/tree
mkdir -p "$tree/BGM" "$tree/se/sub" "$tree/voice"
cp "$flat/noise.bin" "$tree/BGM/BGM01.OGG"
lines 1000 'script line' >"$tree/_start.txt"
printf 'x' >"$tree/se/sub/one.wav"
head -c 70000 /dev/urandom >"$tree/voice/v0001.ogg"
lines 1000 'picture' >"$tree/se/TWELVECH.GDT"
long=$work/long
cp -r "$tree" "$long"
printf 'twenty' >"$long/se/TWENTY_CHARACTERS.ab"   # 20 characters: versions 5 and 6
printf 'pooled' >"$work/pooled_name_longer_than_twenty.txt"

check() {  # check PACK SOURCE_DIR
  local pack=$1 src=$2 out=$work/out
  rm -rf "$out"
  "$tool" list "$pack" >"$work/list.txt" || fail "list $pack"
  local expected actual
  expected=$(cd "$src" && find . -type f | sed 's|^\./||' | sort)
  actual=$(cut -d' ' -f1 "$work/list.txt" | sort)
  [ "$expected" = "$actual" ] || fail "list of $pack: $actual"
  while read -r path stored size; do
    [ "$size" = "$(stat -c %s "$src/$path")" ] || fail "size of $path in $pack"
    "$tool" cat "$pack" "$path" >"$work/cat.bin" || fail "cat $path from $pack"
    cmp -s "$work/cat.bin" "$src/$path" || fail "cat bytes of $path from $pack"
  done <"$work/list.txt"
  "$tool" extract "$pack" "$out" || fail "extract $pack"
  diff -r "$src" "$out" >/dev/null || fail "extracted files of $pack differ"
}

for v in 3 4 5 6; do
  for s in "" -s; do
    for z in "" -z; do
      src=$tree
      [ "$v" = 3 ] && src=$flat
      [ "$v" = 5 ] || [ "$v" = 6 ] && src=$long
      if [ "$v" = 6 ]; then  # pooled names: long ones, and CP932 names (UTF-8 on disk)
        cp "$work/pooled_name_longer_than_twenty.txt" "$long/se/"
        mkdir -p "$long/データ" && printf 'table' >"$long/データ/表.txt"
      fi
      pack=$work/v$v$s$z.saf
      "$tool" create -v "$v" $s $z "$pack" "$src" || fail "create -v $v $s $z"
      check "$pack" "$src"
      if [ "$v" = 6 ]; then rm -rf "$long/se/pooled_name_longer_than_twenty.txt" "$long/データ"; fi
    done
  done
done

# Case-insensitive lookups through the readers.
"$tool" create -v 4 "$work/case.saf" "$tree"
"$tool" cat "$work/case.saf" 'bgm\bgm01.ogg' | cmp -s - "$tree/BGM/BGM01.OGG" || fail "lookup by case"

# Bad input: one line on stderr, status 1.
expect_error() {
  local status=0
  "$@" >/dev/null 2>"$work/err.txt" || status=$?
  [ "$status" = 1 ] || fail "status $status for: $*"
  [ "$(wc -l <"$work/err.txt")" = 1 ] || fail "stderr of: $*: $(cat "$work/err.txt")"
}
expect_error "$tool"
expect_error "$tool" bogus
expect_error "$tool" list "$work/missing.saf"
expect_error "$tool" create -v 7 "$work/x.saf" "$tree"
expect_error "$tool" create -v 3 "$work/x.saf" "$tree"           # folders in a flat pack
expect_error "$tool" create -v 4 "$work/x.saf" "$long"           # 20-character name in 24-byte records
expect_error "$tool" create "$work/x.saf" "$work/no-such-folder"
expect_error "$tool" cat "$work/case.saf" nothing/here.txt
printf '\x00\x02\x00\x00' >"$work/v2.saf"
expect_error "$tool" list "$work/v2.saf"
head -c 100 "$work/v4-s-z.saf" >"$work/cut.saf"
expect_error "$tool" list "$work/cut.saf"
echo "safpack round trip: ok"
