#!/usr/bin/env bash
# Choosing the file format on the command line: --to, the extension of -o,
# and the request's output_format.
set -u
bin=$(realpath "$1")
root="$2"
source "$(dirname "$0")/../support/checks.sh"

ex="$root/examples"
request=(--level3 "$ex/level3.txt" --count 20 --seed 7)

# The extension chooses; each file starts as its format does.
for pair in "fcpxml:<fcpxml version=\"1.10\">" "mlt:<mlt LC_NUMERIC=\"C\"" "ass:ScriptType: v4.00+" "otio:\"OTIO_SCHEMA\": \"Timeline.1\""; do
  ext=${pair%%:*} mark=${pair#*:}
  "$bin" generate "${request[@]}" -o "$work/x.$ext" >/dev/null 2>&1
  check ".$ext writes $ext" grep -qF "$mark" "$work/x.$ext"
  "$bin" generate "${request[@]}" --to "$ext" -o "$work/y.$ext" >/dev/null 2>&1
  check "--to $ext agrees with .$ext: the same bytes" cmp -s "$work/x.$ext" "$work/y.$ext"
done

"$bin" generate "${request[@]}" --to ass -o "$work/refused.mlt" >"$work/out" 2>"$work/err"; rc=$?
check "--to contradicting the extension ends with 2" test "$rc" = 2
check "the refusal names both" grep -q -- "--to ass contradicts the extension of $work/refused.mlt (mlt)" "$work/err"
check "nothing written when refused" test ! -e "$work/refused.mlt"

"$bin" generate "${request[@]}" -o "$work/plain.otio" >/dev/null 2>&1
"$bin" generate "${request[@]}" -o - >"$work/stdout" 2>/dev/null
check "standard output gets the OTIO timeline by default" cmp -s "$work/plain.otio" "$work/stdout"
"$bin" generate "${request[@]}" --to ass -o - >"$work/stdout.ass" 2>/dev/null
check "--to ass on standard output" cmp -s "$work/x.ass" "$work/stdout.ass"
"$bin" generate "${request[@]}" --to fcpxml -o "$work/titles.xml" >/dev/null 2>&1
check "--to with an extension of no format" grep -qF '<fcpxml version="1.10">' "$work/titles.xml"

# A request file names the format itself; --to wins over it.
printf '{"output_path": "%s", "total_danmaku": 5, "colorful_ratio": 0, "outside_stroke_enabled": true, "duration_seconds": 4, "frame_rate": 25, "level1_texts": ["a"], "level2_texts": [], "level3_texts": [], "output_format": "mlt"}' \
  "$work/request.out" >"$work/request.json"
"$bin" generate --config "$work/request.json" >/dev/null 2>&1
check "the request's output_format" grep -qF '<mlt LC_NUMERIC' "$work/request.out"
"$bin" generate --config "$work/request.json" --to ass >/dev/null 2>&1
check "--to over the request's output_format" grep -qF 'ScriptType: v4.00+' "$work/request.out"
sed -i 's/"mlt"/"srt"/' "$work/request.json"
"$bin" generate --config "$work/request.json" >/dev/null 2>"$work/err"; rc=$?
check "an unknown output_format is refused" test "$rc" = 1
check "naming the value" grep -qF 'output_format must be one of otio, fcpxml, mlt, ass, got string "srt"' "$work/err"

# Typed comments may hold noncharacters: the XML formats leave them out, stay
# well-formed to xmllint, and the summary line counts them.
printf '\xef\xbf\xbe\xef\xb7\x90mixed\xf0\x9f\xbf\xbf\n' >"$work/odd.txt"
for ext in fcpxml mlt; do
  "$bin" generate --level3 "$work/odd.txt" --count 4 --seed 7 -o "$work/odd.$ext" >/dev/null 2>"$work/err"
  check "$ext with noncharacters written" grep -q "mixed" "$work/odd.$ext"
  check "$ext with noncharacters well-formed to xmllint" xmllint --noout "$work/odd.$ext"
  check "$ext: the summary counts them, 3 in each of 4 titles" grep -qx 'unrepresentable characters 12' "$work/err"
done
"$bin" generate "${request[@]}" -o "$work/plain.fcpxml" >/dev/null 2>"$work/err"
check "no count for plain text" test ! -s "$work/err"

finish
