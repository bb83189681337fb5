#!/usr/bin/env bash
# Starts the app; without a display, writes a sample timeline instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build}/ribbonfall"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  if [ "$(id -u)" -eq 0 ] && [ -z "${QTWEBENGINE_DISABLE_SANDBOX:-}" ]; then
    # Chromium's sandbox cannot run as root; only this launcher turns it off.
    echo "Running as root: starting with the web engine's sandbox turned off."
    export QTWEBENGINE_DISABLE_SANDBOX=1
  fi
  exec "$bin"
fi

echo "No display found (DISPLAY is not set), so the window cannot open."
echo "Writing a sample timeline from examples/ with the command-line generator:"
out="$PWD/sample.otio"
"$bin" generate \
  --level1 examples/level1.txt --level2 examples/level2.txt --level3 examples/level3.txt \
  --count 200 --duration 8 --fps 50 --colorful 0.3 -o "$out"
echo "Timeline written to $out (import it into DaVinci Resolve)."
