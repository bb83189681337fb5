#!/usr/bin/env bash
# Runs every fuzz harness of a clang build for a while, one after another.
# New inputs go to <build>/fuzz/work/<name>/corpus; the committed seeds in
# fuzz/corpus/<name>/ are read, never written. A crash leaves its input in
# <build>/fuzz/work/<name>/ and stops the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-clang}"
seconds="${2:-60}"
for harness in "$build"/fuzz/fuzz_*; do
  name="${harness##*/fuzz_}"
  work="$build/fuzz/work/$name"
  mkdir -p "$work/corpus"
  echo "== $name: $seconds s"
  status=0
  "$harness" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/corpus" "fuzz/corpus/$name" >"$work/log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY)' "$work/log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$work/log"
    echo "fuzz: $name failed (status $status); the input is in $work/"
    exit 1
  fi
done
