#!/usr/bin/env bash
# Starts the app; without a display, writes a sample timeline instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build}/ribbonfall"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "${1:-build}/ribbonfall-app-enabled" ]; then
  exec "$bin"
fi

[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || echo "No display found (DISPLAY is not set): writing a sample timeline with the command-line generator instead."
out="$PWD/sample.otio"
"$bin" generate \
  --level1 examples/level1.txt --level2 examples/level2.txt --level3 examples/level3.txt \
  --count 200 --duration 8 --fps 50 --colorful 0.3 -o "$out"
echo "Timeline written to $out"
