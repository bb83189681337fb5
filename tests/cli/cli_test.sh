#!/usr/bin/env bash
# The command-line generator as a user runs it.
set -u
bin=$(realpath "$1")
root="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0
check() {  # description, then a command that must succeed
  local what="$1"; shift
  if "$@"; then echo "ok   $what"; passes=$((passes + 1)); else echo "FAIL $what"; failures=$((failures + 1)); fi
}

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
  test "$err" = 'invalid args `config` for command `generate_danmaku`: missing field `total_danmaku`'

err=$("$bin" generate --level3 "$ex/level3.txt" -o "$work/no/such/dir.otio" 2>&1 >/dev/null); rc=$?
check "a missing directory exits 1 with the IO error" \
  test "$rc:$err" = "1:IO error: No such file or directory (os error 2)"

err=$("$bin" generate --level3 "$work/absent.txt" -o "$work/e.otio" 2>&1 >/dev/null); rc=$?
check "an unreadable comment file is named" test "$rc" = 1 -a -n "$(echo "$err" | grep absent.txt)"

printf '\xff\xfe\n' >"$work/bad.txt"
err=$("$bin" generate --level3 "$work/bad.txt" -o "$work/e.otio" 2>&1 >/dev/null); rc=$?
check "a file that is not UTF-8 is refused" test "$rc:$err" = "1:error: $work/bad.txt is not UTF-8 text"

err=$("$bin" generate --level3 "$ex/level3.txt" 2>&1 >/dev/null); rc=$?
check "no output path is the engine's error" test "$rc:$err" = "1:Invalid configuration: Output path is required"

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
check "-o - into a full device is the IO error" test "$rc:$err" = "1:IO error: No space left on device (os error 28)"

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
check "a full device is the IO error" test "$rc:$err" = "1:IO error: No space left on device (os error 28)"
check "the full device stays a character device" test -c "$full_device"

python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$work/socket"
err=$("$bin" generate "${flags[@]}" -o "$work/socket" 2>&1 >/dev/null); rc=$?
check "a socket is refused" test "$rc:$err" = \
  "1:Invalid configuration: Output path is a socket; a timeline goes to a regular file, a FIFO or a character device"
check "the socket stays a socket" test -S "$work/socket"

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
