#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the window and the companion beside it,
# and opens the window. Its arguments go to the window, so
# "./run.sh ~/Dokumente" starts in that folder; a relative path is taken from
# where run.sh was called.
set -eu
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD_DIR=${BUILD_DIR:-build}
case "$BUILD_DIR" in
/*) ;;
*) BUILD_DIR="$HERE/$BUILD_DIR" ;;
esac
(
    cd "$HERE"
    ./scripts/install-deps.sh
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
    cmake --build "$BUILD_DIR" --target dateisuche dateisuche-cli
)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found; run it under Xvfb: xvfb-run -a -s '-screen 0 1920x1200x24' ./run.sh"
    exit 1
fi
exec "$BUILD_DIR/bin/dateisuche" "$@"
