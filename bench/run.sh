#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole speed table in one command: builds the Release programs, writes the
# trees when they are missing, runs every search beside find and grep in the
# same shuffled rounds (hits checked against them), then the row benchmarks.
#
#   bench/run.sh [--rounds N] [--no-window] [--no-rows] [--only NAME,...]
#                [--cold] [--baseline OLD-BUILD]
#
# --cold drops the page cache before every run (as root); --baseline runs an
# older build's companion and window beside this one (build it with the same
# cmake line below from a worktree of the older commit). rg and fdfind run
# beside find and grep; they are installed from Debian when missing.
#
# BUILD_DIR (build-rel), TREE (/work/bench-tree) and BIG (TREE-big) choose
# the folders.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-rel}
TREE=${TREE:-/work/bench-tree}
BIG=${BIG:-$TREE-big}
if ! command -v rg >/dev/null || ! command -v fdfind >/dev/null; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update -qq && apt-get install -y -qq ripgrep fd-find >/dev/null
    else
        echo "rg or fdfind missing (apt-get install ripgrep fd-find): left out" >&2
    fi
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDATEISUCHE_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j2 --target dateisuche-cli window_search rows_bench saveopen_bench \
    read_floor >/dev/null
python3 bench/make_tree.py "$TREE"
python3 bench/make_tree.py --big "$BIG"
exec python3 bench/speed_table.py --build "$BUILD_DIR" --root "$TREE" --big "$BIG" "$@"
