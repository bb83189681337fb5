#!/usr/bin/env bash
# The command-line generator as a user runs it.
set -u
bin=$(realpath "$1")
root="$2"
source "$(dirname "$0")/../support/checks.sh"

ex="$root/examples"
out=$("$bin" generate --level1 "$ex/level1.txt" --level2 "$ex/level2.txt" --level3 "$ex/level3.txt" \
      --seed 5 -o "$work/a.otio" 2>"$work/err"); rc=$?
check "flags with page defaults succeed" test "$rc" = 0
check "success text on standard output" test "$out" = "Successfully generated 200 danmaku items"
check "nothing on standard error" test ! -s "$work/err"
"$bin" generate --level1 "$ex/level1.txt" --level2 "$ex/level2.txt" --level3 "$ex/level3.txt" \
      --seed 5 -o "$work/b.otio" >/dev/null
check "a seed reproduces the file" cmp -s "$work/a.otio" "$work/b.otio"
check "rate 50 by default" grep -q '"rate": 50.0' "$work/a.otio"

# The outline settings of every clip, one line per distinct setting:
# "<Stroke enabled> <strokeSize> <strokeOutsideOnly>".
stroke_settings() {
  python3 - "$1" <<'PY'
import json, sys
settings = set()
for track in json.load(open(sys.argv[1]))["tracks"]["children"]:
    for clip in track["children"]:
        if clip["OTIO_SCHEMA"] != "Clip.1":
            continue
        stroke = [s for s in clip["media_reference"]["parameters"]["Resolve_OTIO"] if s["Effect Name"] == "Stroke"]
        for s in stroke:
            value = {p["Parameter ID"]: p["Parameter Value"] for p in s["Parameters"]}
            settings.add(f'{s["Enabled"]} {value["strokeSize"]} {value["strokeOutsideOnly"]}')
print("\n".join(sorted(settings)))
PY
}
check "outline on by default" test "$(stroke_settings "$work/a.otio")" = "True 1 True"

"$bin" generate --level3 "$ex/level3.txt" --no-stroke --fps 25 --count 7 --seed 1 -o "$work/c.otio" >/dev/null
check "--no-stroke turns the outline off in every clip" test "$(stroke_settings "$work/c.otio")" = "False 0 False"

cat >"$work/request.json" <<JSON
{"output_path": "$work/d.otio", "total_danmaku": 3, "colorful_ratio": 0, "outside_stroke_enabled": true,
 "duration_seconds": 8, "frame_rate": 25, "level1_texts": [], "level2_texts": [], "level3_texts": ["x"]}
JSON
out=$("$bin" generate --config - <"$work/request.json"); rc=$?
check "--config - reads standard input" test "$rc:$out" = "0:Successfully generated 3 danmaku items"
check "--config writes the configured path" test -s "$work/d.otio"

err=$(echo '{"output_path": "x"}' | "$bin" generate --config - 2>&1 >/dev/null); rc=$?
check "a refused config exits 1" test "$rc" = 1
check "a refused config prints the page's answer" \
  test "$err" = 'error: invalid args `config` for command `generate_danmaku`: missing field `total_danmaku`'

err=$("$bin" generate --level3 "$ex/level3.txt" -o "$work/no/such/dir.otio" 2>&1 >/dev/null); rc=$?
check "a missing directory exits 1 with the IO error naming file and folder" \
  test "$rc:$err" = "1:error: IO error: cannot write dir.otio in $work/no/such: No such file or directory (os error 2)"

err=$("$bin" generate --level3 "$work/absent.txt" -o "$work/e.otio" 2>&1 >/dev/null); rc=$?
check "an unreadable comment file is named" test "$rc" = 1 -a -n "$(echo "$err" | grep absent.txt)"

printf '\xff\xfe\n' >"$work/bad.txt"
err=$("$bin" generate --level3 "$work/bad.txt" -o "$work/e.otio" 2>&1 >/dev/null); rc=$?
check "a file that is not UTF-8 is refused" test "$rc:$err" = "1:error: $work/bad.txt is not UTF-8 text"

# What a request from flags lacks, and words that name nothing, are usage errors.
while IFS='|' read -r words message; do
  # shellcheck disable=SC2086  # the words as typed
  err=$("$bin" $words 2>&1 >/dev/null); rc=$?
  check "$words: exit 2, $message" test "$rc:$(echo "$err" | head -n 1)" = "2:error: $message"
done <<EOF2
generate --level3 $ex/level3.txt|-o/--output PATH is required (or a whole request with --config FILE)
generate -o $work/never.otio|no comments: give --level1, --level2 or --level3 FILE, or --import FILE (or --config FILE)
generate --level3 $ex/level3.txt -o $work/x.mp4|generate writes .otio, .fcpxml, .mlt and .ass files, not .mp4 (-o $work/x.mp4); or give --to
generte --level3 $ex/level3.txt|unknown command generte; did you mean generate?
rendr|unknown command rendr; did you mean render?
frobnicate|unknown command frobnicate
generate --to gif|--to: gif not in {otio,fcpxml,mlt,ass}
EOF2
err=$(printf '{"output_path": "", "total_danmaku": 1, "colorful_ratio": 0, "outside_stroke_enabled": true, "duration_seconds": 1, "frame_rate": 25, "level1_texts": [], "level2_texts": [], "level3_texts": []}' \
  | "$bin" generate --config - 2>&1 >/dev/null); rc=$?
check "an empty path in a request is the engine's error, before its missing texts" \
  test "$rc:$err" = "1:error: Invalid configuration: Output path is required"
out=$("$bin" -V); rc=$?
check "-V names the program and its version, as --version does" \
  test "$rc:$out:$(echo "$out" | grep -cE '^ribbonfall [0-9]+\.[0-9]+\.[0-9]+$')" = "0:$("$bin" --version):1"

mkdir "$work/notes"
err=$(cd "$work" && "$bin" generate --level3 notes/ -o e.otio 2>&1 >/dev/null); rc=$?
check "a directory given as a comment file is refused" test "$rc:$err" = "1:error: cannot read notes/: Is a directory"

printf '{"duration_seconds": 1e400}' >"$work/huge.json"
err=$("$bin" generate --config "$work/huge.json" 2>&1 >/dev/null); rc=$?
check "a number beyond double in --config is not JSON" \
  test "$rc:$err" = "1:error: $work/huge.json is not JSON: number overflow parsing '1e400'"

for count in "-n -5" "--count -5" "--count=-5" "-n 18446744073709551616" "-n 2.5"; do
  # shellcheck disable=SC2086  # the option and its value are two words
  err=$("$bin" generate --level3 "$ex/level3.txt" $count -o "$work/neg.otio" 2>&1 >/dev/null); rc=$?
  check "$count is refused when parsing" test "$rc" = 2 -a -n "$(echo "$err" | grep -- '--count')"
done
check "a refused count writes nothing" test ! -e "$work/neg.otio"
err=$("$bin" generate --level3 "$ex/level3.txt" --seed -1 -o "$work/neg.otio" 2>&1 >/dev/null); rc=$?
check "--seed -1 is refused when parsing" test "$rc" = 2 -a -n "$(echo "$err" | grep -- '--seed')"

for word in rendr --bogus; do
  err=$("$bin" $word 2>&1 >/dev/null); rc=$?
  check "ribbonfall $word names the unknown word" test "$rc" = 2 -a -n "$(echo "$err" | grep -F -- "$word")"
done
out=$("$bin" --version); rc=$?
check "--version exits 0 with the version" test "$rc" = 0 -a -n "$out"
"$bin" --help >/dev/null; check "--help exits 0" test $? = 0
"$bin" generate --help | grep -q -- "--level3" ; check "help lists the options" test $? = 0
"$bin" generate --help | grep -q -- "- writes the timeline to standard output" ; check "help explains -o -" test $? = 0
"$bin" generate --config x --count 3 >/dev/null 2>&1; rc=$?
check "--config excludes the flags" test "$rc" != 0

# Outputs that are not regular files are written in place, never replaced.
flags=(--level1 "$ex/level1.txt" --level2 "$ex/level2.txt" --level3 "$ex/level3.txt" --seed 5)
"$bin" generate "${flags[@]}" -o - >"$work/stdout.otio" 2>"$work/err"; rc=$?
check "-o - writes the timeline to standard output" cmp -s "$work/stdout.otio" "$work/a.otio"
check "-o - puts the success line on standard error" \
  test "$rc:$(cat "$work/err")" = "0:Successfully generated 200 danmaku items"
err=$("$bin" generate "${flags[@]}" -o - 2>&1 >/dev/full); rc=$?
check "-o - into a full device is the IO error" test "$rc:$err" = "1:error: IO error: No space left on device (os error 28)"

mkfifo "$work/fifo"
ln "$work/fifo" "$work/fifo-reader"  # a second name: the reader can be released whatever becomes of the first
cat "$work/fifo-reader" >"$work/from-fifo.otio" &
reader=$!
out=$(timeout 120 "$bin" generate "${flags[@]}" -o "$work/fifo"); rc=$?
exec 3<>"$work/fifo-reader"; exec 3>&-  # ends the reader's wait had the FIFO never been opened
wait "$reader"
check "a FIFO is written for its reader" test "$rc:$out" = "0:Successfully generated 200 danmaku items"
check "the reader gets the whole timeline" cmp -s "$work/from-fifo.otio" "$work/a.otio"
check "the FIFO stays a FIFO" test -p "$work/fifo"

# Device nodes of our own where allowed, so that a fault cannot replace the real ones.
null_device=/dev/null full_device=/dev/full
if mknod "$work/null" c 1 3 2>/dev/null && mknod "$work/full" c 1 7 2>/dev/null; then
  null_device="$work/null" full_device="$work/full"
fi
out=$("$bin" generate "${flags[@]}" -o "$null_device"); rc=$?
check "a null device takes the timeline" test "$rc:$out" = "0:Successfully generated 200 danmaku items"
check "the null device stays a character device" test -c "$null_device"
err=$("$bin" generate "${flags[@]}" -o "$full_device" 2>&1 >/dev/null); rc=$?
check "a full device is the IO error" \
  test "$rc:$err" = "1:error: IO error: cannot write $(basename "$full_device") in $(dirname "$full_device"): No space left on device (os error 28)"
check "the full device stays a character device" test -c "$full_device"

python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/socket"
err=$("$bin" generate "${flags[@]}" -o "$work/socket" 2>&1 >/dev/null); rc=$?
check "a socket is refused" test "$rc:$err" = \
  "1:error: Invalid configuration: Output path is a socket; a timeline goes to a regular file, a FIFO or a character device"
check "the socket stays a socket" test -S "$work/socket"

# Importing comment files.
# "start font-size colour pan-key-count" of the clip showing TEXT.
clip_of() {
  python3 - "$1" "$2" <<'PY'
import json, re, sys
for track in json.load(open(sys.argv[1]))["tracks"]["children"]:
    at = 0
    for item in track["children"]:
        length = item["source_range"]["duration"]["value"]
        if item["OTIO_SCHEMA"] == "Clip.1":
            html = item["media_reference"]["parameters"]["Resolve_OTIO"][0]["Parameters"][1]["Title HTML"]
            span = re.search(r"font-size:(\d+)pt; font-weight:200; color:(#[0-9a-f]{6});\">(.*)</span></p>", html)
            if span and span.group(3) == sys.argv[2]:
                pan = item["effects"][0]["metadata"]["Resolve_OTIO"]["Parameters"][0]["Key Frames"]
                print(at, span.group(1), span.group(2), len(pan))
        at += length
PY
}
# The last line of a file: the summary, after any note on fonts.
last_line() { tail -n 1 "$1"; }

for example in "bilibili.xml:read 34, kept 32; skipped: empty text 1, scripted 1" \
               "niconico.xml:read 34, kept 31; skipped: deleted 1, empty text 1, scripted 1" \
               "comments.csv:read 31, kept 29; skipped: bad time 1, empty text 1"; do
  file=${example%%:*} counts=${example#*:}
  out=$("$bin" generate --import "$ex/$file" -o "$work/$file.otio" 2>"$work/err"); rc=$?
  check "--import $file succeeds" test "$rc" = 0
  placed=$(last_line "$work/err" | sed -n 's/.*layout: placed \([0-9]*\),.*/\1/p')
  check "--import $file: the success line counts the placed titles" \
    test "$out" = "Successfully generated $placed danmaku items"
  check "--import $file: one summary line with every reason" \
    grep -qE "^$counts; layout: placed [0-9]+, dropped [0-9]+, delayed 0; [0-9]+ tracks\$" <(last_line "$work/err")
done
# The table's first rows: "0:00.5,scroll,#ffffff,,Here we go!" and "0:01.8,top,#ff4040,36,開幕" at 50 fps.
check "an imported title starts on its comment's frame with its colour and size" \
  test "$(clip_of "$work/comments.csv.otio" "Here we go!")" = "25 65 #ffffff 2"
check "an imported top comment stands still" test "$(clip_of "$work/comments.csv.otio" "開幕")" = "90 94 #ff4040 1"

"$bin" generate --import "$ex/comments.csv" --offset -1 --range 0:30 --block REMASTERED --block '/^生日/' \
  --merge 1 --merge-count --max-per-second 1 --layout random --seed 2 -o "$work/filtered.otio" 2>"$work/err" >/dev/null
check "filters are counted by reason" test "$(last_line "$work/err")" = \
  "read 31, kept 18; skipped: bad time 1, empty text 1; filtered: outside range 6, blocked 2, merged 2, before 0 after offset 1; layout: placed 18, dropped 0, delayed 0; 4 tracks"
# 草 at 25.0, 25.4 and 25.9 s, one second earlier and folded into the first.
check "a merged comment carries its count" test "$(clip_of "$work/filtered.otio" "草×3" | cut -d' ' -f1-3)" = \
  "1200 65 #40ff40"

"$bin" generate --import "$ex/bilibili.xml" --duration 10 -o "$work/short.otio" 2>"$work/err" >/dev/null; rc=$?
check "--duration with --import drops titles that cannot end in time" \
  grep -qE "layout: placed [0-9]+, dropped [1-9][0-9]*," <(last_line "$work/err")
ends=$(python3 -c '
import json, sys
ends = [0]
for track in json.load(open(sys.argv[1]))["tracks"]["children"]:
    at = 0
    for item in track["children"]:
        at += item["source_range"]["duration"]["value"]
        ends.append(at)
print(max(ends))' "$work/short.otio")
check "--duration with --import: every title ends by then" test "$rc" = 0 -a "$ends" -le 500

# The lanes' room and wait flags reach the decoder, which
# checks them; the refusal names the flag.
while IFS='|' read -r flag value message; do
  "$bin" generate --import "$ex/bilibili.xml" "$flag" "$value" -o "$work/room.otio" 2>"$work/err" >/dev/null; rc=$?
  check "$flag $value is refused by its name" test "$rc:$(cat "$work/err")" = "1:error: $message" -a ! -e "$work/room.otio"
done <<EOF
--line-spacing|3|--line-spacing must be at least 0 and at most 2, got 3
--gap|11|--gap must be at least 0 and at most 10, got 11
--max-delay|601|--max-delay must be at least 0 and at most 600, got 601
EOF

"$bin" generate --import "$ex/niconico.xml" --tracks packed -o - >"$work/import-stdout.otio" 2>"$work/err"; rc=$?
check "--import with -o - writes the timeline to standard output" \
  test "$rc" = 0 -a "$(head -c 30 "$work/import-stdout.otio" | head -n 1)" = "{"
check "--import with -o - puts the success line and the summary on standard error" \
  grep -q "^Successfully generated .* danmaku items$" "$work/err"

echo "an earlier timeline" >"$work/kept.otio"
err=$("$bin" generate --import "$ex/bilibili.xml" --format niconico -o "$work/kept.otio" 2>&1 >/dev/null); rc=$?
check "a file of another format exits 1 with the reader's message" test "$rc:$err" = \
  "1:error: Invalid configuration: $ex/bilibili.xml: not a NicoNico comment file (root <i>, expected <packet>)"
check "a refused import leaves the output as it was" test "$(cat "$work/kept.otio")" = "an earlier timeline"
printf 'time,text\n1,fine\nlater,bad\n' >"$work/bad.csv"
err=$("$bin" generate --import "$work/bad.csv" -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
check "a malformed file exits 1 naming the file and line" test "$rc:$err" = \
  "1:error: Invalid configuration: $work/bad.csv:3: bad time \"later\" (seconds, mm:ss or hh:mm:ss)"
err=$("$bin" generate --import "$work/absent.xml" -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
check "a missing comment file exits 1" test "$rc:$err" = \
  "1:error: Invalid configuration: cannot read $work/absent.xml: No such file or directory"
err=$("$bin" generate --import "$ex/comments.csv" --max-per-second 0 -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
check "a bad import option names the flag and the value" test "$rc:$err" = \
  "1:error: --max-per-second must be 1 or more, got 0"
check "a refused import writes nothing" test ! -e "$work/never.otio"

for drawn in "--level3 $ex/level3.txt|--level3" "--count 5|--count" "-n 5|--count" "--colorful 0.5|--colorful" \
             "--level1 $ex/level1.txt|--level1"; do
  # shellcheck disable=SC2086  # the option and its value are two words
  err=$("$bin" generate --import "$ex/comments.csv" ${drawn%|*} -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
  check "${drawn%|*} with --import is refused" test "$rc:$(echo "$err" | head -n 1)" = \
    "2:error: ${drawn#*|} cannot be used with --import: the comments, their number and their colours come from the file"
done
for lone in "--offset 1" "--range 1:2" "--block x" "--merge 1" "--max-per-second 3" "--format table"; do
  # shellcheck disable=SC2086
  err=$("$bin" generate --level3 "$ex/level3.txt" $lone -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
  check "$lone without --import is refused" test "$rc:$err" = "2:error: ${lone%% *} needs --import FILE
Run with --help for more information."
done
err=$("$bin" generate --import "$ex/comments.csv" --merge-count -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
check "--merge-count without --merge is refused" test "$rc" = 2 -a -n "$(echo "$err" | grep -F -- "--merge S")"
"$bin" generate --import "$ex/comments.csv" --format xml -o "$work/never.otio" >/dev/null 2>&1
check "--format takes the three formats" test $? = 2
"$bin" generate --config "$work/request.json" --import "$ex/comments.csv" >/dev/null 2>&1
check "--config excludes --import" test $? = 2
check "nothing was written by the refused imports" test ! -e "$work/never.otio"
"$bin" generate --help | grep -q -- "--import video.xml" ; check "help shows an import example" test $? = 0
"$bin" generate --help | grep -q -- "--max-per-second" ; check "help lists the import options" test $? = 0

# Refusals name the flag the user typed and the value as typed; a value from --config keeps its JSON key.
while IFS='|' read -r flags message; do
  # shellcheck disable=SC2086  # the options and their values are words
  err=$("$bin" generate $flags -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
  check "$flags: $message" test "$rc:$err" = "1:error: $message"
done <<EOF
--level3 $ex/level3.txt --duration -5|--duration must be greater than 0, got -5
--level3 $ex/level3.txt --fps 1000.5|--fps must be greater than 0 and at most 1000, got 1000.5
--level3 $ex/level3.txt --layout lanes --area 0.6:0.4|--area: top must be below bottom, got 0.6:0.4
--level3 $ex/level3.txt --area 0:1.5|--area: top and bottom must be at least 0 and at most 1, got 0:1.5
--level3 $ex/level3.txt --frame 8x1080|--frame: width and height must be from 16 to 16384, got 8x1080
--level3 $ex/level3.txt --sizes 80:50|--sizes: MIN must be at most MAX, got 80:50
--level3 $ex/level3.txt --speed 0|--speed must be greater than 0 and at most 1000000, got 0
--import $ex/comments.csv --range 5:3|--range: B must be after A, got 5:3
--import $ex/comments.csv --merge -1|--merge must be 0 or more, got -1
EOF
check "a refused flag writes nothing" test ! -e "$work/never.otio"
sed 's/"duration_seconds": 8/"duration_seconds": -5/' "$work/request.json" >"$work/negative.json"
err=$("$bin" generate --config "$work/negative.json" 2>&1 >/dev/null); rc=$?
check "a value from --config is named by its key" test "$rc:$err" = \
  "1:error: Invalid configuration: duration_seconds must be a finite number greater than 0, got -5.0"
err=$("$bin" generate --config "$work/negative.json" --speed -1 2>&1 >/dev/null); rc=$?
check "a layout flag on top of --config is named by the flag" test "$rc:$err" = \
  "1:error: --speed must be greater than 0 and at most 1000000, got -1"

# An unknown option gets the nearest of the command's own, if one is near.
while IFS='|' read -r command typed message; do
  err=$("$bin" "$command" --level3 "$ex/level3.txt" "$typed" 1 -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
  check "$command $typed: $message" test "$rc:$(echo "$err" | head -n 1)" = "2:error: $message"
done <<EOF
generate|--colour|unknown option --colour; did you mean --colorful?
generate|--durations|unknown option --durations; did you mean --duration?
render|--formt|unknown option --formt; did you mean --format?
generate|--xyzzyplugh|unknown option --xyzzyplugh
EOF

# render takes its format from the output's name, and refuses a name another format writes.
while IFS='|' read -r format output status message; do
  # shellcheck disable=SC2086  # an empty format is no option
  err=$("$bin" render --level3 "$ex/level3.txt" $format -o "$work/$output" --duration 0.1 --fps 10 --frame 32x32 \
        --seed 1 2>&1 >/dev/null); rc=$?
  if [ "$status" = 0 ]; then
    check "render ${format:-without --format} -o $output succeeds" test "$rc" = 0 -a -e "$work/$output"
    case $message in
      png) name=${output%/}; check "... as a folder of images" test -f "$work/$name/${name}_000001.png" ;;
      *) check "... as $message" test "$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name \
            -of csv=p=0 "$work/$output")" = "$message" ;;
    esac
  else
    check "render ${format:-without --format} -o $output is refused" test "$rc:$(echo "$err" | head -n 1)" = \
      "2:error: $message"
    check "... and writes nothing" test ! -e "$work/$output"
  fi
done <<EOF
|v.mov|0|prores
|V.WEBM|0|vp9
|frames|0|png
|folder/|0|png
--format qtrle|q.mov|0|qtrle
--format webm|w.mov|2|--format webm writes .webm files, not .mov (-o $work/w.mov)
EOF

# What did not fit is said on standard error by both commands; the exit status stays 0.
dense=(--level3 "$ex/level3.txt" --layout lanes --count 400 --fps 1 --seed 3)
"$bin" generate "${dense[@]}" -o "$work/dense.otio" >/dev/null 2>"$work/gen-err"; rc=$?
"$bin" render "${dense[@]}" -o "$work/dense-frames" >/dev/null 2>"$work/render-err"; rc2=$?
summary=$(grep '^placed ' "$work/gen-err")
placed=$(echo "$summary" | sed -n 's/^placed \([0-9]*\), dropped \([0-9]*\),.*/\1/p')
dropped=$(echo "$summary" | sed -n 's/^placed \([0-9]*\), dropped \([0-9]*\),.*/\2/p')
check "a dense request places some and drops some" \
  test "$rc:$rc2" = "0:0" -a "${dropped:-0}" -gt 0 -a "${placed:-0}" -gt 0
check "render prints generate's summary line" test "$(grep '^placed ' "$work/render-err")" = "$summary"
for err in gen-err render-err; do
  check "$err: the warning counts what did not fit" test "$(grep '^warning' "$work/$err")" = \
    "warning: $dropped of $((placed + dropped)) comments did not fit; try --duration, --speed, --area or --overflow overlap"
done
"$bin" generate --level3 "$ex/level3.txt" --seed 3 -o "$work/sparse.otio" >/dev/null 2>"$work/err"
check "nothing dropped, nothing on standard error" test ! -s "$work/err"

# Characters no installed font has are warned of once, with what the output makes of them.
printf 'ᚠᚢᚦᚨ rune row\n好\n' >"$work/runes.txt"
for to in otio:"the editor's font fallback decides how they show" ass:"the player's font fallback decides how they show"; do
  "$bin" generate --level3 "$work/runes.txt" --seed 3 --count 20 -o "$work/runes.${to%%:*}" >/dev/null 2>"$work/err"
  check "${to%%:*}: the characters no font has are warned of once" test "$(grep '^warning' "$work/err")" = \
    "warning: 4 characters have no glyph in any installed font (e.g. ᚠ in “ᚠᚢᚦᚨ rune row”); ${to#*:}"
done

# An import is packed by default; one track per comment on request, with a warning past 500 tracks.
python3 -c '
print("time,text")
for i in range(20000): print(f"{i * 0.18:.2f},comment {i}")' >"$work/long.csv"
"$bin" generate --import "$work/long.csv" -o "$null_device" >/dev/null 2>"$work/err"; rc=$?
tracks=$(sed -n 's/.*; \([0-9]*\) tracks$/\1/p' "$work/err")
check "an import is packed by default" test "$rc" = 0 -a "${tracks:-0}" -gt 0 -a "${tracks:-0}" -lt 500
check "a packed import has no warning" test -z "$(grep '^warning' "$work/err")"
"$bin" generate --import "$work/long.csv" --tracks per-comment -o "$null_device" >/dev/null 2>"$work/err"
check "--tracks per-comment gives one track each" grep -q "; 20000 tracks$" "$work/err"
check "more than 500 tracks are warned of once" test "$(grep '^warning' "$work/err")" = \
  "warning: the timeline has 20000 video tracks; --tracks packed puts them on as few as are on screen at once"

# Hostile inputs end at once with an error that names them, in bounded memory
# (an address-space limit far below what reading them whole would take).
# A sanitizer build reserves more address space than any such limit at start:
# there the limit is left out and only the time bound holds.
if (ulimit -v 2000000; "$bin" --version) >/dev/null 2>&1; then
  bounded() { (ulimit -v 2000000; timeout 60 "$@"); }
else
  bounded() { timeout 60 "$@"; }
fi
err=$(bounded "$bin" generate --level3 /dev/zero -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
check "--level3 /dev/zero is refused at its first byte" test "$rc:$err" = "1:error: /dev/zero:1: a NUL byte, not text"
err=$(bounded "$bin" generate --config /dev/zero 2>&1 >/dev/null); rc=$?
check "--config /dev/zero is refused at its first byte" test "$rc:$err" = "1:error: /dev/zero:1: a NUL byte, not text"
err=$(bounded "$bin" generate --import /dev/zero -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
check "--import /dev/zero is refused at its first byte" \
  test "$rc:$err" = "1:error: Invalid configuration: /dev/zero:1: a NUL byte, not text"
err=$(yes | bounded "$bin" generate --level3 - -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
check "endless standard input stops at the size cap" \
  test "$rc:$err" = "1:error: cannot read standard input: larger than 256 MiB"
{ printf 'first\n'; head -c 10000000 /dev/zero | tr '\0' 'x'; printf '\nlast\n'; } >"$work/long-line.txt"
err=$(bounded "$bin" generate --level3 "$work/long-line.txt" -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
check "a 10 MB line is refused with its line number" \
  test "$rc:$err" = "1:error: $work/long-line.txt:2: a comment of 10000000 characters; at most 1000 are allowed"
printf 'ok\nbell\a here\n' >"$work/control.txt"
err=$("$bin" generate --level3 "$work/control.txt" -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
check "a control character is refused with its line number" \
  test "$rc:$err" = "1:error: $work/control.txt:2: a control character (U+0007); only tabs are allowed"
printf 'one\rtwo\rthree' >"$work/cr.txt"
"$bin" generate --level3 "$work/cr.txt" --count 30 --seed 1 -o "$work/cr.otio" >/dev/null
check "CR alone ends a line" test "$(grep -o '>two<' "$work/cr.otio" | head -n 1)" = ">two<"
err=$("$bin" generate --level3 "$ex/level3.txt" --sizes inf:inf -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
check "--sizes inf:inf asks for whole numbers" test "$rc:$(echo "$err" | head -n 1)" = \
  "2:error: --sizes: must be two whole numbers as MIN:MAX, got inf:inf"
err=$("$bin" generate --level3 "$ex/level3.txt" -d 1e300 --tracks packed -o "$work/never.otio" 2>&1 >/dev/null); rc=$?
check "a duration beyond any timeline is refused" test "$rc:$err" = \
  "1:error: --duration must be greater than 0 and at most 10000000, got 1e300"
check "nothing was written by the refused inputs" test ! -e "$work/never.otio"

# A long generate stopped by a signal once its temporary file is there: the
# status says which, the line is English, nothing is left beside the target.
mkdir "$work/stop"
for signal in INT:130 TERM:143; do
  name=${signal%:*} status=${signal#*:}
  "$bin" generate --level3 "$ex/level3.txt" --count 2000000 --duration 600 --seed 1 \
    -o "$work/stop/big.otio" >/dev/null 2>"$work/stop.err" &
  pid=$!
  for _ in $(seq 300); do ls -A "$work/stop" | grep -q '\.tmp$' && break; sleep 0.05; done
  kill -"$name" "$pid"
  wait "$pid"; rc=$?
  check "SIG$name stops the generate with status $status" test "$rc" = "$status"
  check "SIG$name: \"cancelled\" is the whole of standard error" test "$(cat "$work/stop.err")" = "cancelled"
  check "SIG$name: no timeline and no temporary file left" test -z "$(ls -A "$work/stop")"
done

finish
