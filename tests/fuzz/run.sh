#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time.
#   tests/fuzz/run.sh [seconds per target] [target...]
# Crashes, timeouts and out-of-memory inputs land in build-fuzz/artifacts/;
# the corpora grow in build-fuzz/corpus/, seeded from tests/fuzz/corpus/.
# Not part of ./test.sh.
set -eu

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${DATEISUCHE_FUZZ_BUILD:-$ROOT/build-fuzz}
SECONDS_EACH=${1:-300}
[ $# -gt 0 ] && shift
TARGETS=${*:-fuzz_searchfile fuzz_settings fuzz_matchesmask fuzz_content}

# The project's packages, then clang with its fuzzer runtime.
"$ROOT/scripts/install-deps.sh"
missing=""
for p in clang-14 libclang-rt-14-dev; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi

CXX=clang++-14 cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDATEISUCHE_TESTS=OFF -DDATEISUCHE_FUZZ=ON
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
