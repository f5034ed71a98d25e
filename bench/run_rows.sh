#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the result-list benchmark: a million rows through the real
# window offscreen. Usage: bench/run_rows.sh [--rows N] [--reps K]
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$BUILD_DIR" --target rows_bench
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BUILD_DIR/bench/rows_bench" "$@"
