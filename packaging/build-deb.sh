#!/bin/sh
# Builds the Debian package of a Release build with CPack and checks it: the
# Depends computed by dpkg-shlibdeps, every file in its place, and no error
# from lintian (installed here when missing, as the tests do not need it). With
# --install (as root) it also installs the package with apt-get, runs both
# programs from the menu entry's and the shell's point of view, and removes
# the package again.
#
#   packaging/build-deb.sh [--install] [BUILD_DIR]    (default build-deb)
set -eu

install=false
if [ "${1:-}" = "--install" ]; then
    install=true
    shift
fi
cd "$(dirname "$0")/.."
src=$(pwd)
build=${1:-build-deb}

fail() {
    echo "build-deb: $*" >&2
    exit 1
}

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDATEISUCHE_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target dateisuche dateisuche-cli packagedocs
rm -f "$build"/dateisuche_*.deb
(cd "$build" && cpack -G DEB >/dev/null)

deb=$(find "$build" -maxdepth 1 -name 'dateisuche_*.deb' | head -n 1)
[ -n "$deb" ] || fail "no package was made"
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
echo "Package: $deb"
dpkg-deb --info "$deb"

depends=$(dpkg-deb --field "$deb" Depends)
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libqt6dbus6 libc6 libstdc++6; do
    echo "$depends" | grep -q "\\b$lib\\b" || fail "Depends lacks $lib: $depends"
done

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for f in ./usr/bin/dateisuche ./usr/bin/dateisuche-cli \
    ./usr/share/applications/dateisuche.desktop \
    ./usr/share/metainfo/de.dateisuche.dateisuche.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/dateisuche.svg \
    ./usr/share/icons/hicolor/16x16/apps/dateisuche.png \
    ./usr/share/icons/hicolor/256x256/apps/dateisuche.png \
    ./usr/share/man/man1/dateisuche.1.gz \
    ./usr/share/man/man1/dateisuche-cli.1.gz \
    ./usr/share/bash-completion/completions/dateisuche-cli \
    ./usr/share/doc/dateisuche/copyright \
    ./usr/share/doc/dateisuche/changelog.Debian.gz; do
    echo "$contents" | grep -qx "$f" || fail "the package lacks $f"
done
echo "Depends computed and every file in the package."

if ! command -v lintian >/dev/null; then
    [ "$(id -u)" -eq 0 ] || fail "lintian is missing: sudo apt-get install lintian"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends lintian
fi
# Warnings are shown; an error fails the build.
lintian --fail-on error "$deb" || fail "lintian reports errors"
echo "lintian reports no error."

$install || exit 0
[ "$(id -u)" -eq 0 ] || fail "--install needs root"
if dpkg-query -W -f='${Status}' dateisuche 2>/dev/null | grep -q "install ok installed"; then
    fail "dateisuche is installed already; remove it first"
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q "$deb"
trap 'apt-get remove -y -q dateisuche >/dev/null' EXIT

# The shell finds both programs on its PATH.
[ "$(command -v dateisuche-cli)" = /usr/bin/dateisuche-cli ] || fail "dateisuche-cli not on PATH"
dateisuche-cli --help | head -n 1 | grep -q '^Aufruf: dateisuche-cli' || fail "dateisuche-cli --help"
tree=$(mktemp -d)
echo Angebot >"$tree/Brief.txt"
dateisuche-cli -q --contains Angebot "$tree" | grep -q "^$tree/Brief.txt|" || fail "dateisuche-cli found nothing"
rm -r "$tree"

# The menu entry's Exec names the installed window, which starts and runs.
entry=/usr/share/applications/dateisuche.desktop
desktop-file-validate "$entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
program=$(command -v "${exec_line%% *}") || fail "Exec=$exec_line is not on PATH"
[ "$program" = /usr/bin/dateisuche ] || fail "Exec=$exec_line runs $program"
home=$(mktemp -d)
HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=offscreen "$program" &
pid=$!
i=0
while [ ! -d "$home/Documents" ] && [ $i -lt 300 ] && kill -0 $pid 2>/dev/null; do
    sleep 0.1
    i=$((i + 1))
done
sleep 1
kill -0 $pid 2>/dev/null || fail "the window did not keep running"
[ -d "$home/Documents" ] || fail "the window did not set up its form"
kill $pid
wait $pid 2>/dev/null || true
rm -r "$home"
echo "Installed with apt-get: dateisuche-cli runs from the shell, the menu entry starts the window."
