#!/bin/sh
# The real program started twice through a link in an empty game folder, with SDL's dummy
# drivers. The first run writes "velora03.ini" beside the link with every key of the settings
# in their order; of the lines put there by hand before the second run the Options line is kept
# and a comment is not (only the keys the program keeps are written back), and a value changed
# by hand is read and written back.
set -u
# The file is CP932: the text tools work on its bytes.
export LC_ALL=C
program="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ln -s "$program" "$dir/velora03"
cd "$dir" || exit 1
ini="$dir/velora03.ini"
fail() {
  echo "FAIL: $1"
  [ -f "$ini" ] && cat "$ini"
  exit 1
}
run() {
  # A copy of the program already running for this user (another test on this machine) makes
  # this one end at once with 0 and no output: wait for it and try again.
  tries=0
  while :; do
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./velora03 >"$dir/out.txt" 2>&1
    code=$?
    [ "$code" -eq 0 ] && [ ! -s "$dir/out.txt" ] && [ "$tries" -lt 60 ] || break
    tries=$((tries + 1))
    sleep 1
  done
  # The folder holds no game: the run ends with the missing-data report.
  [ "$code" -eq 1 ] || { cat "$dir/out.txt"; fail "exit code $code, expected 1"; }
}
# The keys of the section in the order they are written at exit.
keys() {
  tr -d '\r' <"$ini" | sed -n 's/^\([A-Za-z0-9]*\)=.*/\1/p' | grep -v '^Options$' | tr '\n' ' '
}
expected="FullScreen DisplaySpeed TextSkip1 TextSkip2 BaseColor FontName EnableVoice EnableBgm \
EnableSe MainVolume BgmVolume VoiceVolume SeVolume SkipFrame RefreshRate SoundFreq \
SoundPriority StreamSize MessageWait MessageSkip "

[ ! -e "$ini" ] || fail "the folder is not empty"
run
[ -f "$ini" ] || fail "no settings file beside the link"
[ "$(tr -d '\r' <"$ini" | head -n 1)" = "[VELORA03]" ] || fail "the file does not start with its section"
[ "$(keys)" = "$expected" ] || fail "keys: '$(keys)'"
tr -d '\r' <"$ini" | grep -qx 'MainVolume=50' || fail "MainVolume is not its default"
grep -q '^Options' "$ini" && fail "Options is written"

# By hand: a comment above the section, an Options line inside it and a changed volume.
{
  printf '; written by hand\r\n'
  tr -d '\r' <"$ini" | sed -e 's/^MainVolume=.*/MainVolume=70/' -e '/^\[VELORA03\]$/a Options=-W' |
    sed 's/$/\r/'
} >"$dir/edited.ini"
mv "$dir/edited.ini" "$ini"
run
tr -d '\r' <"$ini" | grep -q '; written by hand' && fail "the comment line is written back"
tr -d '\r' <"$ini" | grep -qx 'Options=-W' || fail "the Options line is gone"
[ "$(tr -d '\r' <"$ini" | grep -c '^Options=')" -eq 1 ] || fail "Options is there more than once"
tr -d '\r' <"$ini" | grep -qx 'MainVolume=70' || fail "the changed volume was not kept"
[ "$(keys)" = "$expected" ] || fail "keys after the second run: '$(keys)'"
echo "ok"
