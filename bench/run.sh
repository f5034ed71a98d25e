#!/bin/sh
# The whole speed table in one command: builds the Release programs, writes the
# trees when they are missing, runs every search beside find and grep in the
# same shuffled rounds (hits checked against them), then the row benchmarks.
#
#   bench/run.sh [--rounds N] [--no-window] [--no-rows]
#
# BUILD_DIR (build-rel), TREE (/work/bench-tree) and BIG (TREE-big) choose
# the folders.
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-rel}
TREE=${TREE:-/work/bench-tree}
BIG=${BIG:-$TREE-big}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDATEISUCHE_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j2 --target dateisuche-cli window_search rows_bench saveopen_bench \
    read_floor >/dev/null
python3 bench/make_tree.py "$TREE"
python3 bench/make_tree.py --big "$BIG"
exec python3 bench/speed_table.py --build "$BUILD_DIR" --root "$TREE" --big "$BIG" "$@"
