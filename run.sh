#!/bin/sh
# Installs what is missing, builds, and opens the window.
set -eu
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$BUILD_DIR" --target dateisuche
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found; run it under Xvfb: xvfb-run -a -s '-screen 0 1920x1200x24' ./run.sh"
    exit 1
fi
exec "$BUILD_DIR/bin/dateisuche" "$@"
