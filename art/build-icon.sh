#!/bin/bash
# Renders the program icon from airwavebottler.svg into the shipped files:
#   data/System/Icon.png (256 px) and data/System/Icon.ico (16 to 256 px),
#     which lie beside the program;
#   data/desktop/icons/hicolor/NxN/apps/airwavebottler.png, the desktop's
#     icon theme sizes, installed under share/icons/hicolor/ (the SVG itself
#     is installed as the scalable one).
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../data/System"
theme="$here/../data/desktop/icons/hicolor"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
  rsvg-convert -w "$size" -h "$size" "$here/airwavebottler.svg" -o "$work/icon-$size.png"
  mkdir -p "$theme/${size}x$size/apps"
  cp "$work/icon-$size.png" "$theme/${size}x$size/apps/airwavebottler.png"
done
mkdir -p "$out"
cp "$work/icon-256.png" "$out/Icon.png"
# The 256 px image is stored as PNG inside the ICO; the smaller ones as bitmaps.
icotool -c -o "$out/Icon.ico" "$work"/icon-{16,24,32,48,64,128}.png -r "$work/icon-256.png"
