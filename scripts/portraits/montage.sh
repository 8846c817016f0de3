#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the batch with a 底色 over the fetched portraits and lays the ID photos it wrote out in one
# picture to look at, each labelled with its file name, beside the batch's report.
# Usage: scripts/portraits/montage.sh build-folder out-folder [colour]   (colour: blue by default;
# the portraits from $QUADREL_PORTRAITS_DIR or /var/cache/quadrel/portraits; needs ImageMagick)
set -euo pipefail
build=${1:?build folder}
out=${2:?output folder}
colour=${3:-blue}
here=$(cd "$(dirname "$0")" && pwd)
portraits=${QUADREL_PORTRAITS_DIR:-/var/cache/quadrel/portraits}
bash "$here/fetch.sh" --check "$portraits" || {
  echo "montage.sh: no portraits in $portraits: run scripts/portraits/fetch.sh first" >&2
  exit 2
}
mkdir -p "$out"
# The batch exits 1 when any photo is flagged, as most of these are.
QT_QPA_PLATFORM=offscreen timeout 600 "$build/src/main/Quadrel" --batch "$portraits" \
  --out "$out/$colour" --background "$colour" --write-flagged --jobs 4 >"$out/$colour.log" || true
shopt -s nullglob
written=("$out/$colour"/*.jpg)
[ ${#written[@]} -gt 0 ] || { echo "montage.sh: the batch wrote nothing" >&2; exit 1; }
montage "${written[@]}" -label '%t' -pointsize 10 -tile 7x -geometry 180x221+3+3 \
  "$out/montage-$colour.png"
echo "$out/montage-$colour.png; report: $out/$colour/报告.csv"
