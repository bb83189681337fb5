#!/usr/bin/env bash
# Whole-process time and peak memory of `ribbonfall generate`, the way a user
# runs it, for 200 and 100,000 comments; optionally side by side with another
# build of the program (for example one made from an older commit).
#
#   bench/cli_footprint.sh build/ribbonfall [OTHER_RIBBONFALL] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
a="$(realpath "${1:-build/ribbonfall}")"
b="${2:+$(realpath "$2")}"
runs="${3:-9}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Median of the numbers on standard input.
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

measure() {  # binary count -> "median_seconds median_peak_kb"
    local bin="$1" count="$2" i
    : >"$work/times"
    for ((i = 0; i <= runs; i++)); do
        local start=$EPOCHREALTIME
        /usr/bin/time -f '%M' -o "$work/kb" "$bin" generate --level3 examples/level3.txt \
            --count "$count" --seed 7 -o "$work/out.otio" >/dev/null
        local end=$EPOCHREALTIME
        # The first run only warms the caches.
        ((i == 0)) || echo "$(awk -v s="$start" -v e="$end" 'BEGIN {printf "%.4f", e - s}') $(cat "$work/kb")" >>"$work/times"
    done
    echo "$(cut -d' ' -f1 "$work/times" | median) $(cut -d' ' -f2 "$work/times" | median)"
}

printf '%-8s %-40s %8s %8s\n' comments binary "wall s" "peak MB"
for count in 200 100000; do
    for bin in "$a" ${b:+"$b"}; do
        read -r secs kb < <(measure "$bin" "$count")
        printf '%-8s %-40s %8s %8s\n' "$count" "$bin" "$secs" "$(awk -v k="$kb" 'BEGIN {printf "%.1f", k / 1024}')"
    done
done
