#!/usr/bin/env bash
# Remakes the seed corpus of every fuzz target (fuzz/corpus/<target>/) from the test fixtures,
# the demo's story and the demo's pictures and sounds, plus a few tiny files made here.
#   fuzz/make_corpus.sh BUILD_DIR DEMO_STAGE
# BUILD_DIR holds tools/safpack... (any build of the engine); DEMO_STAGE is a built demo's
# stage folder (BUILD/demo/stage). Needs iconv, python3 and ImageMagick's convert.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
stage=$(cd "$2" && pwd)
safpack=$(find "$build" -name safpack -type f -perm -u+x | head -1)
out=$root/fuzz/corpus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rm -rf "$out"
for t in pack_v3 pack_v4 pack_v5 pack_v6 folder_path script branch_table png tiff bmp gdt wav ogg \
         settings args save_slot system_data hbm; do
  mkdir -p "$out/${t}_fuzzer"
done
cp_to() { mkdir -p "$out/$1"; cp "$2" "$out/$1/$3"; }

# Scripts and branch tables, in CP932 as the game reads them.
iconv -f UTF-8 -t CP932 "$root/demo/script/_start.txt" > "$out/script_fuzzer/demo_start.txt"
iconv -f UTF-8 -t CP932 "$root/tests/script/lang/data/fixture.txt" > "$out/script_fuzzer/fixture.txt"
iconv -f UTF-8 -t CP932 "$root/demo/script/iv.txt" > "$out/branch_table_fuzzer/demo_iv.txt"
iconv -f UTF-8 -t CP932 "$root/tests/script/lang/data/iv.txt" > "$out/branch_table_fuzzer/fixture_iv.txt"

# Pictures: the smallest of the demo's, and tiny ones of every depth.
cp_to png_fuzzer "$(ls -S "$stage"/picture/*.png | tail -1)" demo.png
cp_to tiff_fuzzer "$(ls -S "$stage"/picture/*.tif | tail -1)" demo.tif
src="$tmp/src.ppm"
convert -size 5x3 gradient:red-blue "$src"
convert "$src" -alpha set -channel A -evaluate set 50% "$out/png_fuzzer/rgba.png"
convert "$src" PNG24:"$out/png_fuzzer/rgb.png"
convert "$src" -colors 4 PNG8:"$out/png_fuzzer/palette.png"
convert "$src" -colorspace Gray -depth 16 "$out/png_fuzzer/grey16.png"
convert "$src" -monochrome "$out/png_fuzzer/mono.png"
convert "$src" -compress none "$out/tiff_fuzzer/rgb.tif"
convert "$src" -alpha set -compress none "$out/tiff_fuzzer/rgba.tif"
convert "$src" -colors 4 -type Palette -compress none "$out/tiff_fuzzer/palette.tif"
convert "$src" -colorspace Gray -depth 16 -compress none "$out/tiff_fuzzer/grey16.tif"
convert "$src" -monochrome -compress none "$out/tiff_fuzzer/mono.tif"
convert "$src" -compress lzw "$out/tiff_fuzzer/lzw.tif"
convert "$src" BMP3:"$out/bmp_fuzzer/rgb24.bmp"
convert "$src" -colors 4 -type Palette BMP3:"$out/bmp_fuzzer/palette8.bmp"
convert "$src" -monochrome BMP3:"$out/bmp_fuzzer/mono.bmp"
convert "$src" -alpha set -define bmp:format=bmp3 -define bmp3:alpha=true BMP3:"$out/bmp_fuzzer/argb32.bmp"

# GDT blobs and WAV files made field by field.
python3 - "$out" <<'PY'
import struct, sys, wave, os
out = sys.argv[1]
def packed(width, height, bits, palette=b""):
    stride = ((width * bits + 31) // 32) * 4
    rows = bytes((i * 37) & 0xFF for i in range(stride * height))
    colours = len(palette) // 4
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, stride * height,
                         2834, 2834, colours, 0)
    return header + palette + rows
def gdt(name, bitmap):
    head = struct.pack("<HHHHB", 1, 2, 3, 4, len(name)) + name
    return head + b"\0" * (30 - len(head)) + bitmap
blobs = {
    "bg32.gdt": gdt(b"BG01", packed(3, 2, 32)),
    "bg24.gdt": gdt(b"H010000", packed(2, 3, 24)),
    "bg8.gdt": gdt(b"C010000", packed(4, 2, 8, bytes(range(16)))),
    "longname.gdt": gdt(b"A" * 21, packed(1, 1, 32)),
}
for name, blob in blobs.items():
    open(os.path.join(out, "gdt_fuzzer", name), "wb").write(blob)
def wav(path, channels, width, rate, frames):
    w = wave.open(path, "wb")
    w.setnchannels(channels); w.setsampwidth(width); w.setframerate(rate)
    w.writeframes(bytes((i * 7) & 0xFF for i in range(frames * channels * width)))
    w.close()
wav(os.path.join(out, "wav_fuzzer", "mono8.wav"), 1, 1, 11025, 40)
wav(os.path.join(out, "wav_fuzzer", "stereo16.wav"), 2, 2, 22050, 20)
PY
cp "$out/tiff_fuzzer/rgb.tif" "$out/gdt_fuzzer/picture.tif"
cp "$out/png_fuzzer/rgba.png" "$out/gdt_fuzzer/picture.png"
cp_to wav_fuzzer "$(ls -S "$stage"/system/*.WAV | tail -1)" demo.wav
cp_to ogg_fuzzer "$(ls -S "$stage"/sound/*/*.ogg | tail -1)" demo.ogg

# Save data: a slot with a thumbnail, a slot without one, and system data files.
python3 - "$out" <<'PY'
import struct, sys, os
out = sys.argv[1]
def z(text, n):
    return text + b"\0" * (n - len(text))
def slot(page, thumbnail, log, variables):
    b = struct.pack("<I", 0) + z("セーブ".encode("cp932"), 36)
    b += struct.pack("<8H", 2026, 3, 1, 2, 17, 9, 41, 123) + struct.pack("<i", page)
    area = b""
    if thumbnail:
        area = struct.pack("<IiiHHIIiiII", 40, 140, 105, 1, 32, 0, 105 * 560, 0, 0, 0, 0)
        area += bytes((i * 13) & 0xFF for i in range(105 * 560))
    b += z(area, 65576)
    for name in (b"H010000", b"C010000", b"BGM01", b"SE01", b""):
        b += z(name, 32)
    for text in log:
        b += text + b"\0"
    b += b"\0"
    for name, value in variables:
        b += name + b"\0" + struct.pack("<i", value)
    b += b"\0"
    return b
open(os.path.join(out, "save_slot_fuzzer", "thumbnail.dat"), "wb").write(
    slot(3, True, ["「こんばんは」".encode("cp932"), b"line two"], [(b"A", 1), (b"FLAG_99", -7)]))
open(os.path.join(out, "save_slot_fuzzer", "plain.dat"), "wb").write(slot(0, False, [], []))
def system(labels, prefixes):
    b = struct.pack("<i", 4) + z("森野".encode("cp932"), 64) + z("健司".encode("cp932"), 64)
    b += bytes((0x80 if i < 3 else 0) for i in range(2048))
    for name in labels:
        b += name + b"\0"
    b += b"\0"
    for name in prefixes:
        b += name + b"\0"
    return b + b"\0"
open(os.path.join(out, "system_data_fuzzer", "lists.dat"), "wb").write(
    system([b"SCENE01", b"scene02"], [b"C01", b"H02"]))
open(os.path.join(out, "system_data_fuzzer", "empty_lists.dat"), "wb").write(system([], []))
# Many names: more than a slot or a list may bring (the readers refuse or cut them at once).
open(os.path.join(out, "save_slot_fuzzer", "many_variables.dat"), "wb").write(
    slot(2, False, [], [(b"V%d" % i, i) for i in range(80000)]))
# The system data fuzzer's lists take 64 names: a hundred pass their bound.
open(os.path.join(out, "system_data_fuzzer", "many_labels.dat"), "wb").write(
    system([b"L%d" % i for i in range(100)], [b"C01"]))
PY

# HBM pictures: stored and zlib rows, top row or bottom row first.
python3 - "$out/hbm_fuzzer" <<'PY'
import struct, sys, zlib, os
out = sys.argv[1]
def hbm(width, height, flags):
    row = (2 * width + 3) & ~3
    rows = b"".join(
        b"".join(struct.pack("<H", ((x * 5 + y * 3) & 0x7FFF) | (0x8000 if x == 0 else 0))
                 for x in range(width)) + b"\0" * (row - 2 * width) for y in range(height))
    head = b"HBM\0" + struct.pack("<II", width, height) + bytes([flags, 0, 0, 0])
    if flags & 0x10:
        packed = zlib.compress(rows)
        return head + struct.pack("<I", len(packed)) + packed
    return head + rows
for name, args in {"top.hbm": (3, 2, 0), "bottom.hbm": (3, 2, 0x20), "zlib.hbm": (5, 3, 0x10),
                   "zlib_bottom.hbm": (2, 4, 0x30), "one.hbm": (1, 1, 0)}.items():
    open(os.path.join(out, name), "wb").write(hbm(*args))
PY
cp "$out/bmp_fuzzer/rgb24.bmp" "$out/hbm_fuzzer/picture.bmp"

# Pack files of every version, plain, scrambled and packed, over a small folder.
mkdir -p "$tmp/pack/se" "$tmp/flat"
head -c 300 "$out/script_fuzzer/demo_start.txt" > "$tmp/pack/_start.txt"
cp "$out/branch_table_fuzzer/demo_iv.txt" "$tmp/pack/iv.txt"
cp "$out/wav_fuzzer/mono8.wav" "$tmp/pack/se/SE01.WAV"
cp "$tmp/pack/_start.txt" "$tmp/pack/iv.txt" "$tmp/flat/"
cp "$out/wav_fuzzer/mono8.wav" "$tmp/flat/SE01.WAV"
for v in 3 4 5 6; do
  dir=$tmp/pack
  [ "$v" = 3 ] && dir=$tmp/flat
  "$safpack" create -v "$v" "$out/pack_v${v}_fuzzer/plain.saf" "$dir"
  "$safpack" create -v "$v" -s "$out/pack_v${v}_fuzzer/scrambled.saf" "$dir"
  "$safpack" create -v "$v" -s -z "$out/pack_v${v}_fuzzer/zlib.saf" "$dir"
done

# Folder paths.
i=0
for name in _start.txt SUB/bgm01.ogg 'sub\deeper\A.TXT' ../outside.txt sub/../_start.txt \
            /etc/passwd 'sub//deeper/a.txt' "$(printf 'sub/\x83\x5c/a.txt')"; do
  printf '%s' "$name" > "$out/folder_path_fuzzer/name$((i++))"
done

# Settings files.
printf '[VELORA03]\r\nFullScreen=1\r\nDisplaySpeed=0\r\nTextSkip1=1\r\nTextSkip2=0\r\nBaseColor=64,64,240,160\r\nFontName=MS Gothic\r\nEnableVoice=1\r\nEnableBgm=1\r\nEnableSe=0\r\nMainVolume=80\r\nBgmVolume=50\r\nVoiceVolume=100\r\nSeVolume=30\r\nSkipFrame=0\r\nRefreshRate=60\r\nSoundFreq=1\r\nSoundPriority=1\r\nStreamSize=8\r\nMessageWait=2\r\nMessageSkip=3\r\nOptions=-D2 -S\r\n' \
  > "$out/settings_fuzzer/full.ini"
printf '; kept\n[OTHER]\nFullScreen=0\n[velora03]\nBaseColor=1,2\nMainVolume=-5\nStreamSize=99999999999\n' \
  > "$out/settings_fuzzer/partial.ini"

# Command texts, each followed by a NUL and a response file.
printf 'velora03.exe -D2 -A "a b" x\\"y\0-S --SELDRIVER\n"quoted word" -I\r\n-M\n' > "$out/args_fuzzer/switches"
printf '"C:\\game dir\\velora03.exe" -D\0' > "$out/args_fuzzer/path_only"
printf -- '-D 1 \x82\xa0\x82\xa2 -A\0\x82\xa0"\x82\xa2 "tail' > "$out/args_fuzzer/cp932"
