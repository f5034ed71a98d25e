#!/bin/sh
# Installs the Debian packages the project needs, and only those missing.
# The one list of packages lives here; run.sh and test.sh both call this.
set -eu

PACKAGES="cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools \
libgl-dev libgtest-dev libgmock-dev xvfb xauth imagemagick \
adwaita-icon-theme hicolor-icon-theme shared-mime-info qt6-translations-l10n \
desktop-file-utils appstream man-db groff-base dpkg-dev"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
