#!/usr/bin/env bash
# The command-line generator as a user runs it.
set -u
bin="$1"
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
check "outline on by default" grep -q '"Enabled": true' "$work/a.otio"
check "rate 50 by default" grep -q '"rate": 50.0' "$work/a.otio"

"$bin" generate --level3 "$ex/level3.txt" --no-stroke --fps 25 --count 7 --seed 1 -o "$work/c.otio" >/dev/null
check "--no-stroke turns the outline off" grep -q '"strokeOutsideOnly",' "$work/c.otio"
check "--no-stroke sets stroke size 0" test "$(grep -c '"Parameter Value": 0,' "$work/c.otio")" -ge 7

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

"$bin" generate --help | grep -q -- "--level3" ; check "help lists the options" test $? = 0
"$bin" generate --config x --count 3 >/dev/null 2>&1; rc=$?
check "--config excludes the flags" test "$rc" != 0

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
