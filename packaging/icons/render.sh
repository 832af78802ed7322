#!/usr/bin/env bash
# Renders the icon's PNG sizes from tmv72.svg (needs rsvg-convert, Debian
# package librsvg2-bin). Run it after editing the SVG and commit the PNGs.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" tmv72.svg -o "tmv72-$size.png"
done
