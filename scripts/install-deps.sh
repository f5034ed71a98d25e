#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the project needs, and only those missing.
# The one list of packages lives here; run.sh and test.sh both call this.
# It also makes the German glibc locale, in which the tests check that the
# system's error texts reach the user in German.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools \
libgl-dev libgtest-dev libgmock-dev xvfb xauth imagemagick \
adwaita-icon-theme hicolor-icon-theme shared-mime-info qt6-translations-l10n \
desktop-file-utils xdg-utils appstream man-db groff-base dpkg-dev locales libc-l10n \
clang-format clang-14 libclang-rt-14-dev ccache mold libpcre2-dev liburing-dev"

LOCALE=de_DE.UTF-8

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi

# locale -a spells it de_DE.utf8.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    echo "Making the locale $LOCALE"
    $SUDO localedef -i de_DE -f UTF-8 "$LOCALE"
fi
