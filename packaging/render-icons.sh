#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the application icon's PNGs from dateisuche.svg into the hicolor
# layout of icons/. The PNGs are committed, so a build needs no renderer; run
# this after changing the SVG (needs rsvg-convert: apt-get install librsvg2-bin).
set -eu
cd "$(dirname "$0")"
if ! command -v rsvg-convert >/dev/null 2>&1; then
    echo "rsvg-convert fehlt: apt-get install librsvg2-bin" >&2
    exit 2
fi
for size in 16 24 32 48 64 128 256; do
    dir="icons/hicolor/${size}x${size}/apps"
    mkdir -p "$dir"
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "$dir/dateisuche.png" dateisuche.svg
done
