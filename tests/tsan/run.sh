#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The threaded parts under ThreadSanitizer: the engine, the decision and the
# lookahead tests, the window's searches (pause, abort, close and changed
# criteria while workers decide ahead), its previews (made on a thread of
# their own, dropped as the row changes), and the companion with several
# threads, on a tree of this project's sources, and its check of the saved hits. Not part of ./test.sh; .ci/run runs it.
# DATEISUCHE_CMAKE_ARGS adds -D options.
set -eu

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${DATEISUCHE_TSAN_BUILD:-$ROOT/build-tsan}

# shellcheck disable=SC2086
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDATEISUCHE_TSAN=ON \
    -DDATEISUCHE_BENCH=OFF ${DATEISUCHE_CMAKE_ARGS:-}
cmake --build "$BUILD" --target test_engine test_criteria test_lookahead test_batchedread test_runcontrol \
    test_preview_window dateisuche-cli

SUPP="$ROOT/tests/tsan/qt.supp"
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=0:exitcode=66:suppressions=$SUPP${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
export QT_QPA_PLATFORM=offscreen
for t in test_engine test_criteria test_lookahead test_batchedread test_runcontrol test_preview_window; do
    echo "== $t"
    "$BUILD/tests/$t" --gtest_brief=1
done
for j in 2 3 8; do
    echo "== dateisuche-cli -j$j"
    "$BUILD/bin/dateisuche-cli" -q -j"$j" --dir-exclude '*/build*' --contains "namespace" \
        "$ROOT" >/dev/null
    "$BUILD/bin/dateisuche-cli" -q -j"$j" --dir-exclude '*/build*' --contains "NAMESPACE" \
        --changed after --date1 2000-01-01 "$ROOT" >/dev/null
done
echo "== dateisuche-cli --check"
# Enough rows that the check splits each batch between threads.
TREE="$BUILD/tsan-tree"
rm -rf "$TREE"
mkdir -p "$TREE/a" "$TREE/b"
i=0
while [ $i -lt 1500 ]; do
    : >"$TREE/a/f$i"
    : >"$TREE/b/g$i"
    i=$((i + 1))
done
"$BUILD/bin/dateisuche-cli" -q --save "$BUILD/tsan.search" "$TREE" >/dev/null
"$BUILD/bin/dateisuche-cli" -q --check "$BUILD/tsan.search" >/dev/null
echo "ThreadSanitizer found nothing"
