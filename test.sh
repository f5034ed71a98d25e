#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test.
# BUILD_DIR (build), BUILD_TYPE (RelWithDebInfo) and DATEISUCHE_CMAKE_ARGS
# (more -D options, e.g. -DDATEISUCHE_WERROR=ON) choose the build.
set -eu
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/check-format.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
    ${DATEISUCHE_CMAKE_ARGS:-}
cmake --build "$BUILD_DIR"
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
# Once more with the plain system calls, which systems without io_uring get.
DATEISUCHE_IO=plain QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
