#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the committed PNG icons from the SVG; run it again after changing the drawing.
# Needs rsvg-convert (librsvg2-bin, put on by scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")"
id=io.github.lanshi.Quadrel
for size in 16 32 48 64 128 256; do
  mkdir -p "icons/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" "$id.svg" -o "icons/${size}x${size}/$id.png"
done
