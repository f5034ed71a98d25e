#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a C++ file of the repository differs from .clang-format, and
# names the files; `clang-format -i FILE` mends one.
set -eu
cd "$(dirname "$0")/.."
off=$(git ls-files '*.cpp' '*.h' | while read -r f; do
    clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"
done)
if [ -n "$off" ]; then
    echo "These files differ from .clang-format (clang-format -i FILE):"
    echo "$off"
    exit 1
fi
