#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CI: builds the Debian package from a built release folder, checks it with lintian, installs it
# on this machine, starts the installed program on a virtual display, checks that its main window
# comes up, then removes the package again. Every wait is bounded.
# Usage: .ci/package-smoke.sh [build-folder]
set -euo pipefail
self=$(realpath "$0")
title=岚石证件照片处理工具

# Runs on the virtual display: the window must appear and the program must still be running.
if [ "${1:-}" = --on-display ]; then
  /usr/bin/Quadrel &
  pid=$!
  status=0
  if ! timeout 60 xdotool search --sync --onlyvisible --name "^$title\$" >/dev/null; then
    echo "FAIL: no window named $title within 60 s"
    status=1
  fi
  # A crash on the first paint or the first event round shows a moment later.
  sleep 2
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: /usr/bin/Quadrel ended early"
    status=1
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit "$status"
fi

cd "$(dirname "$self")/.."
build=$(realpath "${1:-build}")
export DEBIAN_FRONTEND=noninteractive
rm -f "$build"/quadrel_*.deb
(cd "$build" && timeout 300 cpack -G DEB)
debs=("$build"/quadrel_*.deb)
deb=${debs[0]}
echo "package: $deb"
dpkg-deb -f "$deb" Depends
if dpkg-deb -f "$deb" Depends | tr ',' '\n' | grep -E '^ *[^ ]+-dev( |$)'; then
  echo "FAIL: the package depends on development packages"
  exit 1
fi
# Debian policy: no lintian error or warning (the info-level tags are explained in the README).
timeout 300 lintian --fail-on error,warning "$deb" 2> >(grep -v 'root privileges' >&2)

# The package leaves this machine whatever happens below.
trap 'timeout 300 apt-get remove -y -q quadrel >/dev/null || true' EXIT
timeout 600 apt-get install -y -q --reinstall "$deb"
desktop-file-validate /usr/share/applications/io.github.lanshi.Quadrel.desktop
timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$self" --on-display
echo "installed program shows its window"

trap - EXIT
timeout 300 apt-get remove -y -q quadrel
if [ -e /usr/bin/Quadrel ]; then
  echo "FAIL: /usr/bin/Quadrel is still there after removing the package"
  exit 1
fi
echo "package built, installed, started and removed"
