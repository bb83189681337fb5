#!/usr/bin/env bash
# Starts the app; without a display, writes a sample timeline instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build}/ribbonfall"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && "$bin" --has-window 2>/dev/null; then
  exec "$bin"
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY is not set), so the window cannot open."
fi
echo "Writing a sample timeline from examples/ with the command-line generator:"
out="$PWD/sample.otio"
"$bin" generate \
  --level1 examples/level1.txt --level2 examples/level2.txt --level3 examples/level3.txt \
  --count 200 --duration 8 --fps 50 --colorful 0.3 -o "$out"
echo "Timeline written to $out (import it into DaVinci Resolve)."
