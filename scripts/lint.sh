#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sources' format and static checks (.clang-format, .clang-tidy); any finding fails.
# Usage: scripts/lint.sh [build-folder]   (a built folder: clang-tidy reads its compile commands
# and the headers generated there)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
cd "$root"

echo "== clang-format =="
git ls-files -z 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
  'fuzz/*.cpp' | xargs -0 clang-format-14 --dry-run --Werror

echo "== clang-tidy =="
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: build first" >&2; exit 2; }
run-clang-tidy-14 -p "$build" -quiet -j "$(nproc)" "$root/(src|tests|bench|fuzz)/.*\\.cpp\$" \
  > "$build/clang-tidy.log" 2>&1 || {
  sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E -A3 '(warning|error): ' | grep -v 'warnings generated' | head -200
  echo "clang-tidy found the above" >&2
  exit 1
}
echo "clean"
