#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a C++ file of the repository differs from .clang-format, and
# names the files; `clang-format -i FILE` mends one. One clang-format process
# checks them all: starting one per file took twenty times as long.
set -eu
cd "$(dirname "$0")/.."
if report=$(git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror 2>&1); then
    exit 0
fi
off=$(printf '%s\n' "$report" |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$off" ]; then
    echo "These files differ from .clang-format (clang-format -i FILE):"
    echo "$off"
else
    # Not a difference in format: clang-format itself failed.
    printf '%s\n' "$report"
fi
exit 1
