#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the reader fuzzer into the folder given and runs it for a bounded time.
# Usage: fuzz/run.sh BUILD_FOLDER [SECONDS]. Exits non-zero on any crash, leak, timeout,
# out-of-memory or sanitizer report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: fuzz/run.sh BUILD_FOLDER [SECONDS]}
seconds=${2:-60}

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUADREL_FUZZ=ON -DQUADREL_SANITIZE=ON -DQUADREL_WERROR=ON >/dev/null
cmake --build "$build" --target quadrel_fuzz_readers quadrel_fuzz_seeds

corpus="$build/fuzz-corpus"
artifacts="$build/fuzz-artifacts"
mkdir -p "$corpus" "$artifacts"
"$build/fuzz/quadrel_fuzz_seeds" "$corpus"
cp "$root/tests/data/"*.jpg "$corpus/"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# Qt's image plugins warn about every broken file; the fuzzer's own output is what counts.
export QT_LOGGING_RULES='*.warning=false'
status=0
"$build/fuzz/quadrel_fuzz_readers" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" || status=$?
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
  echo "fuzz: finding in $artifacts (exit $status)" >&2
  exit 1
fi
echo "fuzz: no finding"
