#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and runs each for a bounded time, as
# many at once as there are cores.
#   tests/fuzz/run.sh [seconds per target] [target...]
# Crashes, timeouts and out-of-memory inputs land in build-fuzz/artifacts/;
# the corpora grow in build-fuzz/corpus/, seeded from tests/fuzz/corpus/.
# DATEISUCHE_CMAKE_ARGS adds -D options. Not part of ./test.sh; .ci/run runs it.
set -eu

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${DATEISUCHE_FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_EACH=${1:-300}
[ $# -gt 0 ] && shift
TARGETS=${*:-fuzz_searchfile fuzz_settings fuzz_matchesmask fuzz_content fuzz_pattern}

# The project's packages, clang with its fuzzer runtime among them.
"$ROOT/scripts/install-deps.sh"

# shellcheck disable=SC2086
CXX=clang++-14 cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDATEISUCHE_TESTS=OFF -DDATEISUCHE_BENCH=OFF -DDATEISUCHE_FUZZ=ON ${DATEISUCHE_CMAKE_ARGS:-}
# shellcheck disable=SC2086
cmake --build "$BUILD" -j2 --target $TARGETS

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$ROOT/tests/fuzz/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# fuzz TARGET: one target for its time on its corpus, its output in its log.
fuzz() {
    t=$1
    corpus="$BUILD/corpus/$t"
    artifacts="$BUILD/artifacts/$t"
    mkdir -p "$corpus" "$artifacts"
    seeds="$ROOT/tests/fuzz/corpus/$t"
    [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
    dict="$ROOT/tests/fuzz/$t.dict"
    set -- -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=10 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$artifacts/"
    [ -f "$dict" ] && set -- "$@" -dict="$dict"
    "$BUILD/fuzz/$t" "$@" "$corpus" 2>"$BUILD/$t.log"
}

# Each target runs single-threaded, so as many run at once as there are cores;
# each is waited for and reported in the order started.
jobs=$(nproc)
status=0
running=""
finish() {
    for job in $running; do
        t=${job%:*}
        if ! wait "${job#*:}"; then
            status=1
            echo "$t found a fault; see $BUILD/$t.log and $BUILD/artifacts/$t/"
        fi
        grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$BUILD/$t.log" |
            sed "s/^/$t: /" || true
    done
    running=""
}
n=0
for t in $TARGETS; do
    echo "== $t: $SECONDS_EACH s"
    fuzz "$t" &
    running="$running $t:$!"
    n=$((n + 1))
    if [ $((n % jobs)) -eq 0 ]; then
        finish
    fi
done
finish
exit $status
