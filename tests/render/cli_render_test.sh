#!/usr/bin/env bash
# `ribbonfall render` as a user runs it: the video, its progress, a stop by
# signal, and which libraries the two commands load.
set -u
bin=$(realpath "$1")
root="$2"
source "$(dirname "$0")/../support/checks.sh"
ex="$root/examples"
small=(--level3 "$ex/level3.txt" --seed 5 --duration 1 --fps 25 --frame 160x90)

out=$("$bin" render "${small[@]}" --format png -o "$work/frames" 2>"$work/err"); rc=$?
check "render exits 0" test "$rc" = 0
check "the success line names the frames and the path" test "$out" = "Successfully rendered 25 frames to $work/frames"
check "a png sequence of 25 numbered images" \
  test "$(ls "$work/frames" | wc -l):$(ls "$work/frames" | head -n 1)" = "25:frames_000001.png"
check "progress on standard error ends at 100%" grep -q "^rendering 100% (25/25 frames, [0-9.]* fps)$" "$work/err"
"$bin" render "${small[@]}" --format png -o "$work/again" >/dev/null 2>&1
(cd "$work/frames" && for f in *; do cmp -s "$f" "../again/${f/frames/again}" || exit 1; done)
check "the same seed draws the same images" test $? = 0

"$bin" render "${small[@]}" -o "$work/overlay.mov" >/dev/null 2>&1; rc=$?
check "prores in a QuickTime file by default" test "$rc:$(head -c 8 "$work/overlay.mov" | tail -c 4)" = "0:ftyp"
"$bin" render "${small[@]}" --format webm -o "$work/overlay.webm" >/dev/null 2>&1; rc=$?
check "webm in a Matroska file" test "$rc:$(head -c 4 "$work/overlay.webm" | od -An -tx1 | tr -d ' ')" = "0:1a45dfa3"
"$bin" render --import "$ex/bilibili.xml" --import-format bilibili --frame 160x90 --fps 10 --format qtrle \
  -o "$work/import.mov" >/dev/null 2>"$work/err"; rc=$?
check "an import renders up to its last title, read as --import-format" test "$rc" = 0 -a -s "$work/import.mov"

"$bin" render "${small[@]}" --format mp4 -o "$work/x.mp4" >/dev/null 2>&1
check "an unknown --format exits 2" test $? = 2
err=$("$bin" render "${small[@]}" -o - 2>&1 >/dev/null); rc=$?
check "-o - is refused" test "$rc:$err" = "2:error: render writes a file (a folder for png), not standard output
Run with --help for more information."
err=$("$bin" render "${small[@]}" -o "$work/missing/x.mov" 2>&1 >/dev/null); rc=$?
check "a missing folder exits 1 with the IO error" \
  test "$rc:$err" = "1:error: IO error: cannot write x.mov in $work/missing: No such file or directory (os error 2)"
"$bin" render --help | grep -q -- "--import-format" ; check "help lists the import format under its own name" test $? = 0
"$bin" --help | grep -q "^  render" ; check "the top help lists render" test $? = 0
check "nothing but the outputs is left" test "$(ls -A "$work" | tr '\n' ' ')" = "again err frames import.mov overlay.mov overlay.webm "

# Characters no installed font has: one warning line; none for the examples' texts.
printf 'ᚠᚢᚦᚨ\n' >"$work/runes.txt"
"$bin" render --level3 "$work/runes.txt" --seed 5 --duration 1 --fps 25 --frame 160x90 --format png \
  -o "$work/runes" >/dev/null 2>"$work/err"; rc=$?
check "runes render with one warning that the video shows them as boxes" test "$rc:$(grep '^warning' "$work/err")" = \
  "0:warning: 4 characters have no glyph in any installed font (e.g. ᚠ in “ᚠᚢᚦᚨ”); the video shows them as boxes"
"$bin" render "${small[@]}" --format png -o "$work/plain" >/dev/null 2>"$work/err"
check "the examples' texts give no warning" test -z "$(grep '^warning' "$work/err")"
rm -rf "$work/runes" "$work/runes.txt" "$work/plain" "$work/err"

# A long render stopped by a signal: the status says which, nothing is left.
for signal in INT:130 TERM:143; do
  name=${signal%:*} status=${signal#*:}
  "$bin" render --level3 "$ex/level3.txt" --frame 4k --duration 60 -o "$work/long.mov" 2>"$work/long.err" &
  pid=$!
  for _ in $(seq 100); do grep -q rendering "$work/long.err" && break; sleep 0.1; done
  kill -"$name" "$pid"
  wait "$pid"; rc=$?
  check "SIG$name stops the render with status $status" test "$rc" = "$status" || cat "$work/long.err"
  check "SIG$name: the stop is reported in English" grep -q "^cancelled$" "$work/long.err"
  check "SIG$name: no video and no temporary file left" test -z "$(ls -A "$work" | grep long.mov)"
done

# A title whose picture finds no memory (an address-space limit a sanitizer
# build cannot start under) and one too large to draw: clear errors, nothing
# left. What a render needs besides its titles depends on the machine (fonts,
# caches, threads), so the limit is found first: the least address space, in
# 10 MB steps, under which the same title at a tenth of its size renders. At
# that limit and 60 MB more, four characters at 2800 px (a picture of 28
# million pixels, 114 MB, within the size a title may have) find no memory.
printf '弾幕弾幕\n' > "$work/four.txt"
four() { (ulimit -v "$1"; "$bin" render --level3 "$work/four.txt" --count 1 --duration 1 --fps 2 --sizes 1000:1000 \
  --text-scale "$2" -o "$work/big.mov") 2>&1 >/dev/null || return; rm "$work/big.mov"; }
if (ulimit -v 2000000; "$bin" --version >/dev/null 2>&1) && four 2000000 0.1 >/dev/null; then
  low=100000 high=2000000
  while [ $((high - low)) -gt 10000 ]; do
    mid=$(((low + high) / 2))
    if four "$mid" 0.1 >/dev/null; then high=$mid; else low=$mid; fi
  done
  err=$(four $((high + 60000)) 2.8); rc=$?
  check "a title without memory for its picture exits 1 naming it" \
    test "$rc:$(echo "$err" | grep -c '^error: cannot render: no memory to draw “弾幕弾幕” (11001x2588 pixels)$')" = "1:1" ||
    echo "     under $((high + 60000)) kB, status $rc: $err"
fi
err=$("$bin" render --level3 "$ex/level3.txt" --count 1 --duration 1 --sizes 1000:1000 --text-scale 20 \
  -o "$work/big.mov" 2>&1 >/dev/null); rc=$?
check "a title too large to draw exits 1 naming it and its size" \
  test "$rc:$(echo "$err" | grep -c '^error: title too large to draw: “.*” at 20000 px$')" = "1:1"
check "neither leaves anything" test -z "$(ls -A "$work" | grep big.mov)"

# Only render maps FFmpeg; titles are drawn with FreeType, never Qt; generate stays light.
loaded() { LD_DEBUG=files "$@" 2>&1 >/dev/null | grep -oE "(libavcodec|libQt6[A-Za-z]*|libfreetype)\.so" | sort -u; }
check "generate maps neither FFmpeg nor Qt" \
  test -z "$(loaded "$bin" generate --level3 "$ex/level3.txt" -o "$work/t.otio" | grep -E 'libavcodec|libQt6')"
check "render maps FFmpeg's codecs and FreeType, and no Qt" \
  test "$(loaded "$bin" render "${small[@]}" -o "$work/l.mov" | tr '\n' ' ')" = "libavcodec.so libfreetype.so "

finish
