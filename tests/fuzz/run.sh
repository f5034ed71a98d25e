#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and runs each for a bounded time.
#   tests/fuzz/run.sh [seconds per target] [target...]
# Crashes, timeouts and out-of-memory inputs land in build-fuzz/artifacts/;
# the corpora grow in build-fuzz/corpus/, seeded from tests/fuzz/corpus/.
# DATEISUCHE_CMAKE_ARGS adds -D options. Not part of ./test.sh; .ci/run runs it.
set -eu

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${DATEISUCHE_FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_EACH=${1:-300}
[ $# -gt 0 ] && shift
TARGETS=${*:-fuzz_searchfile fuzz_settings fuzz_matchesmask fuzz_content}

# The project's packages, clang with its fuzzer runtime among them.
"$ROOT/scripts/install-deps.sh"

# shellcheck disable=SC2086
CXX=clang++-14 cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDATEISUCHE_TESTS=OFF -DDATEISUCHE_FUZZ=ON ${DATEISUCHE_CMAKE_ARGS:-}
# shellcheck disable=SC2086
cmake --build "$BUILD" -j2 --target $TARGETS

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$ROOT/tests/fuzz/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
status=0
for t in $TARGETS; do
    corpus="$BUILD/corpus/$t"
    artifacts="$BUILD/artifacts/$t"
    mkdir -p "$corpus" "$artifacts"
    seeds="$ROOT/tests/fuzz/corpus/$t"
    [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
    dict="$ROOT/tests/fuzz/$t.dict"
    set -- -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=10 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$artifacts/"
    [ -f "$dict" ] && set -- "$@" -dict="$dict"
    echo "== $t: $SECONDS_EACH s"
    if ! "$BUILD/fuzz/$t" "$@" "$corpus" 2>"$BUILD/$t.log"; then
        status=1
        echo "$t found a fault; see $BUILD/$t.log and $artifacts/"
    fi
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$BUILD/$t.log" || true
done
exit $status
