#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a build into a scratch prefix and checks that exactly the expected files land where
# the desktop and the installed program look for them, and that the menu entry and the AppStream
# data validate.
# Usage: check-install.sh CMAKE BUILD-FOLDER SOURCE-FOLDER VERSION [MATTING-MODEL]
# (the matting model's path in the build when it has one)
set -euo pipefail
cmake=$1 build=$2 source=$3 version=$4 model=${5:-}
id=io.github.lanshi.Quadrel
sizes=(16 32 48 64 128 256)

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
if ! log=$("$cmake" --install "$build" --prefix "$prefix" 2>&1); then
  echo "$log"
  echo "FAIL: cmake --install"
  exit 1
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

desktop=share/applications/$id.desktop
metainfo=share/metainfo/$id.metainfo.xml
expected=(bin/Quadrel "$desktop" "$metainfo" "share/icons/hicolor/scalable/apps/$id.svg"
  share/quadrel/about/index.html share/doc/quadrel/copyright share/doc/quadrel/changelog.gz
  share/man/man1/Quadrel.1.gz)
for size in "${sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
# Every sample photo and its README; the installed program reaches them as ../share/quadrel.
for photo in "$source"/data/photos/*; do
  expected+=("share/quadrel/photos/$(basename "$photo")")
done
if [ -n "$model" ]; then
  expected+=(share/quadrel/models/person-matte.onnx)
fi

# Missing files and stray ones (test binaries, static libraries, headers) alike.
if ! diff_out=$(diff <(printf '%s\n' "${expected[@]}" | sort) \
  <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)); then
  fail "installed files differ from the expected ones (< missing, > stray):"
  echo "$diff_out"
fi
[ -x "$prefix/bin/Quadrel" ] || fail "bin/Quadrel is not executable"

# The manual page is made from --help, so it lists the batch options.
man=share/man/man1/Quadrel.1.gz
if [ -f "$prefix/$man" ] && ! zcat "$prefix/$man" | grep -q -- '\\-\\-batch'; then
  fail "$man does not describe --batch"
fi
newest=$(zcat "$prefix/share/doc/quadrel/changelog.gz" 2>/dev/null | head -n 1)
case "$newest" in
  "quadrel ($version)"*) ;;
  *) fail "the changelog's newest entry is not version $version: $newest" ;;
esac

# The PNG header's width and height, as decimal numbers.
png_size() {
  od -An -tu4 --endian=big -j16 -N8 "$1" | awk '{ printf "%d %d", $1, $2 }'
}
for size in "${sizes[@]}"; do
  png=share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$prefix/$png" ] || continue
  signature=$(head -c 8 "$prefix/$png" | od -An -tx1 | tr -d ' \n')
  [ "$signature" = 89504e470d0a1a0a ] || fail "$png is no PNG"
  [ "$(png_size "$prefix/$png")" = "$size $size" ] ||
    fail "$png is $(png_size "$prefix/$png"), not $size x $size"
done

if [ -f "$prefix/$desktop" ]; then
  out=$(desktop-file-validate "$prefix/$desktop" 2>&1) || fail "desktop-file-validate failed"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  for line in 'Name=岚石证件照片处理工具' 'Exec=Quadrel %f' "Icon=$id" 'Type=Application'; do
    grep -qxF "$line" "$prefix/$desktop" || fail "$desktop has no line '$line'"
  done
  grep -qE '^GenericName=[ -~]+$' "$prefix/$desktop" || fail "$desktop has no English GenericName"
  categories=$(sed -n 's/^Categories=//p' "$prefix/$desktop")
  for category in Graphics Photography; do
    [[ ";$categories" == *";$category;"* ]] || fail "$desktop is not in category $category"
  done
fi

if [ -f "$prefix/$metainfo" ]; then
  appstreamcli validate --no-net "$prefix/$metainfo" || fail "appstreamcli validate failed"
  # Also checks that the desktop file the metainfo launches is really there.
  appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree failed"
  grep -qF "<id>$id</id>" "$prefix/$metainfo" || fail "$metainfo does not have the id $id"
  grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/$metainfo" ||
    fail "$metainfo does not launch $id.desktop"
  grep -qF "<release version=\"$version\"" "$prefix/$metainfo" ||
    fail "$metainfo has no release entry for version $version"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installed files in place and valid"
