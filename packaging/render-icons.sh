#!/usr/bin/env bash
# Renders icons/ribbonfall.svg to the hicolor PNG sizes kept in icons/hicolor/.
# Run after changing the SVG (needs rsvg-convert: apt-get install librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../icons"
for size in 16 24 32 48 64 128 256 512; do
    rsvg-convert -w "$size" -h "$size" ribbonfall.svg -o "hicolor/${size}x${size}.png"
done
