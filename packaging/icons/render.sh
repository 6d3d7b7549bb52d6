#!/usr/bin/env bash
# Renders the icon's PNG sizes from the SVG. Run by hand after editing the SVG and commit the PNGs,
# so that building needs no SVG renderer. Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" activity-harvester.svg -o "activity-harvester-$size.png"
done
