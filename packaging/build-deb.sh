#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the two Debian packages, dateisuche-cli (the companion) and
# dateisuche (the window), from a Release build with Debian's hardening flags
# and CPack, and checks them: the Depends computed by dpkg-shlibdeps (the
# companion's without Qt Gui or Widgets), every file in its package, the
# programs hardened, and no error or warning from lintian --pedantic beyond
# the overrides the package carries (lintian is installed here when missing,
# as the tests do not need it). With --install (as root) it also installs the
# companion alone and then the window with apt-get, runs both programs, checks
# that folders stay with the file manager, and removes both again.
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

# Debian's build flags with every hardening feature (bind-now too). CMake has
# no CPPFLAGS, so they go with the compiler's flags; Release's own flags come
# after them, so its -O3 holds.
export DEB_BUILD_MAINT_OPTIONS="${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDATEISUCHE_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
nice -n 10 cmake --build "$build" -j2 --target dateisuche dateisuche-cli packagedocs
rm -f "$build"/dateisuche*.deb
(cd "$build" && cpack -G DEB >/dev/null)

package() {
    deb=$(find "$build" -maxdepth 1 -name "$1_*.deb" | head -n 1)
    [ -n "$deb" ] || fail "no package $1 was made"
    echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
}
cli=$(package dateisuche-cli)
window=$(package dateisuche)
version=$(dpkg-deb --field "$window" Version)
for deb in "$cli" "$window"; do
    echo "Package: $deb"
    dpkg-deb --info "$deb"
done

# Depends: what the programs load, the window the companion of its version.
entries() { printf '%s\n' "$1" | tr ',' '\n' | sed 's/^ *//; s/ *$//'; }
# has LIST NAME: a package of that name, whatever version; has_entry: exactly.
has() { entries "$1" | sed 's/ .*//' | grep -qxF "$2"; }
has_entry() { entries "$1" | grep -qxF "$2"; }
depends=$(dpkg-deb --field "$cli" Depends)
for lib in libqt6core6 libc6 libstdc++6 liburing2; do
    has "$depends" "$lib" || fail "dateisuche-cli: Depends lacks $lib: $depends"
done
for lib in libqt6gui6 libqt6widgets6 libqt6dbus6; do
    has "$depends" "$lib" && fail "dateisuche-cli: Depends has $lib: $depends"
done
depends=$(dpkg-deb --field "$window" Depends)
has_entry "$depends" "dateisuche-cli (= $version)" ||
    fail "dateisuche: Depends lacks dateisuche-cli (= $version): $depends"
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libqt6dbus6 libc6; do
    has "$depends" "$lib" || fail "dateisuche: Depends lacks $lib: $depends"
done
recommends=$(dpkg-deb --field "$window" Recommends)
for p in qt6-translations-l10n xdg-utils; do
    has "$recommends" "$p" || fail "dateisuche: Recommends lacks $p: $recommends"
done

# Every file in its package, nothing else.
contents() { dpkg-deb --contents "$1" | awk '$1 !~ /^d/ {print $6}' | sort; }
expect_contents() {
    printf '%s\n' "$@" | sort >"$tmp/expected"
    contents "$deb" >"$tmp/found"
    diff -u "$tmp/expected" "$tmp/found" >&2 || fail "$(basename "$deb") holds other files"
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
deb=$cli
expect_contents ./usr/bin/dateisuche-cli \
    ./usr/share/man/man1/dateisuche-cli.1.gz \
    ./usr/share/bash-completion/completions/dateisuche-cli \
    ./usr/share/doc/dateisuche-cli/copyright \
    ./usr/share/doc/dateisuche-cli/changelog.Debian.gz \
    ./usr/share/lintian/overrides/dateisuche-cli
deb=$window
icons=""
for size in 16 24 32 48 64 128 256; do
    icons="$icons ./usr/share/icons/hicolor/${size}x$size/apps/dateisuche.png"
done
# shellcheck disable=SC2086
expect_contents ./usr/bin/dateisuche \
    ./usr/share/applications/dateisuche.desktop \
    ./usr/share/metainfo/de.dateisuche.dateisuche.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/dateisuche.svg $icons \
    ./usr/share/kio/servicemenus/dateisuche.desktop \
    ./usr/share/nemo/actions/dateisuche.nemo_action \
    ./usr/share/nemo/actions/dateisuche-hier.nemo_action \
    ./usr/share/file-manager/actions/dateisuche.desktop \
    ./usr/share/man/man1/dateisuche.1.gz \
    ./usr/share/doc/dateisuche/copyright \
    ./usr/share/doc/dateisuche/changelog.Debian.gz \
    ./usr/share/lintian/overrides/dateisuche
echo "Depends computed and every file in its package."

# Every unit compiled with fortified libc calls and a stack protector; the
# programs as the loader sees them: the companion on Qt Core alone, both
# position-independent, with read-only relocations bound at start and the
# stack protector in place. (Which calls are fortified depends on the code:
# the companion has none that can be.)
units=$(grep -c '"file":' "$build/compile_commands.json")
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong; do
    [ "$(grep -c -- "\"command\": .*$flag" "$build/compile_commands.json")" -eq "$units" ] ||
        fail "not every unit is compiled with $flag"
done
dpkg-deb -x "$cli" "$tmp/root"
dpkg-deb -x "$window" "$tmp/root"
needed=$(objdump -p "$tmp/root/usr/bin/dateisuche-cli" | awk '$1 == "NEEDED" {print $2}')
echo "$needed" | grep -qx 'libQt6Core.so.6' || fail "dateisuche-cli does not load Qt Core"
if echo "$needed" | grep '^libQt6' | grep -vx 'libQt6Core.so.6'; then
    fail "dateisuche-cli loads more of Qt than its Core"
fi
hardened() {
    readelf -h "$1" | grep -q 'Type: *DYN' || fail "$1 is no position-independent executable"
    readelf -l "$1" | grep -q GNU_RELRO || fail "$1 has no read-only relocations"
    readelf -d "$1" | grep -Eq 'BIND_NOW|FLAGS_1.* NOW' || fail "$1 is not bound at start"
    readelf --dyn-syms -W "$1" | grep -q ' __stack_chk_fail' || fail "$1 has no stack protector"
}
hardened "$tmp/root/usr/bin/dateisuche-cli"
hardened "$tmp/root/usr/bin/dateisuche"
readelf --dyn-syms -W "$tmp/root/usr/bin/dateisuche" | grep -Eq ' __[a-z0-9_]+_chk@' ||
    fail "the window calls no fortified function"
echo "The companion loads Qt Core alone; both programs are hardened."

if ! command -v lintian >/dev/null; then
    [ "$(id -u)" -eq 0 ] || fail "lintian is missing: sudo apt-get install lintian"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends lintian
fi
# Everything is shown, down to the pedantic hints; an error or a warning
# that the package does not override with its reason fails the build.
lintian --pedantic --display-info --fail-on error,warning "$cli" "$window" ||
    fail "lintian reports errors or warnings"
echo "lintian reports no error and no warning."

$install || exit 0
[ "$(id -u)" -eq 0 ] || fail "--install needs root"
for p in dateisuche dateisuche-cli; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        fail "$p is installed already; remove it first"
    fi
done
export DEBIAN_FRONTEND=noninteractive
trap 'apt-get remove -y -q dateisuche dateisuche-cli >/dev/null; rm -rf "$tmp"' EXIT

# The companion alone, as a server without a desktop would have it.
apt-get install -y -q "$cli"
[ "$(command -v dateisuche-cli)" = /usr/bin/dateisuche-cli ] || fail "dateisuche-cli not on PATH"
dateisuche-cli --help | head -n 1 | grep -q '^Aufruf: dateisuche-cli' || fail "dateisuche-cli --help"
mkdir "$tmp/tree"
echo Angebot >"$tmp/tree/Brief.txt"
dateisuche-cli -q --contains Angebot "$tmp/tree" | grep -q "^$tmp/tree/Brief.txt|" ||
    fail "dateisuche-cli found nothing"
[ ! -e /usr/bin/dateisuche ] || fail "the companion's package brought the window"

# Then the window.
apt-get install -y -q "$window"
entry=/usr/share/applications/dateisuche.desktop
desktop-file-validate "$entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
program=$(command -v "${exec_line%% *}") || fail "Exec=$exec_line is not on PATH"
[ "$program" = /usr/bin/dateisuche ] || fail "Exec=$exec_line runs $program"
[ -x /usr/share/kio/servicemenus/dateisuche.desktop ] || fail "Dolphin's service menu is not executable"
home=$tmp/home
mkdir "$home"
HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=offscreen "$program" &
pid=$!
i=0
while [ ! -d "$home/.config/dateisuche" ] && [ $i -lt 300 ] && kill -0 $pid 2>/dev/null; do
    sleep 0.1
    i=$((i + 1))
done
sleep 1
kill -0 $pid 2>/dev/null || fail "the window did not keep running"
[ -d "$home/.config/dateisuche" ] || fail "the window did not set up its form"
kill $pid
wait $pid 2>/dev/null || true

# With no desktop to name a default, the window is no program for folders.
default=$(env -i PATH="$PATH" HOME="$home" xdg-mime query default inode/directory)
[ "$default" != dateisuche.desktop ] || fail "the window became the default program for folders"
echo "Installed with apt-get: dateisuche-cli runs alone, the menu entry starts the window," \
    "folders stay with the file manager."

# Removed as the README says, nothing of either is left.
apt-get remove -y -q dateisuche dateisuche-cli
trap 'rm -rf "$tmp"' EXIT
for f in /usr/bin/dateisuche /usr/bin/dateisuche-cli "$entry" \
    /usr/share/kio/servicemenus/dateisuche.desktop; do
    [ ! -e "$f" ] || fail "$f is left after apt-get remove"
done
echo "Removed with apt-get: no program and no menu entry is left."
