#!/usr/bin/env bash
# Builds the Debian package from the build tree, installs it with apt, starts the
# installed program, removes the package and checks that no file is left behind.
# It changes the machine, so it runs only with ZUMPAROLA_DEB_TEST=1 (else exit 77: skipped).
# Usage: deb_roundtrip.sh <build dir> <source dir>
set -euo pipefail

build="$1"
source="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ "${ZUMPAROLA_DEB_TEST:-}" != 1 ]; then
    echo "skipped: set ZUMPAROLA_DEB_TEST=1 to install and remove the package on this machine"
    exit 77
fi

source "$source/scripts/lib.sh"
apt_get() {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 "$@"
}
installed() {
    [ "$(dpkg-query -W -f='${Status}' zumparola 2>/dev/null)" = "install ok installed" ]
}

work="$(mktemp -d)"
chmod 755 "$work"  # apt's download user reads the package from here
we_installed=0
cleanup() {
    if [ "$we_installed" = 1 ] && installed; then
        apt_get remove zumparola >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

installed && fail "zumparola is installed already; remove it first so that the test can see what it leaves"

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/out/zumparola_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single zumparola_*.deb"
deb="${debs[0]}"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

# Everything a package may touch, without the package manager's own records and caches.
snapshot() {
    find /usr /etc /opt /srv /var -xdev \
        \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/cache -o -path /var/log \
           -o -path /var/tmp -o -path /var/backups -o -path /var/mail -o -path /var/spool \) -prune \
        -o -print | sort
}
snapshot >"$work/before"

apt_get install "$deb"
we_installed=1
installed || fail "apt did not install the package"

# Every file of the package is on disk where dpkg says it is.
dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | sed 's:/$::' | grep -v '^$' >"$work/contents"
while read -r path; do
    [ -e "$path" ] || fail "$path of the package is missing after installing"
done <"$work/contents"
for path in /usr/games/zumparola /usr/share/games/zumparola/Midi/schumann20.mid \
    /usr/share/applications/example.bandadelcarotino.Zumparola.desktop \
    /usr/share/icons/hicolor/scalable/apps/example.bandadelcarotino.Zumparola.svg \
    /usr/share/metainfo/example.bandadelcarotino.Zumparola.metainfo.xml \
    /usr/share/man/man6/zumparola.6.gz /usr/share/man/it/man6/zumparola.6.gz; do
    dpkg-query -S "$path" >/dev/null 2>&1 || fail "$path does not belong to the package"
done
# The desktop entry's "Exec=zumparola" is found on a desktop session's search path.
[ "$(PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games command -v zumparola)" = /usr/games/zumparola ] \
    || fail "zumparola is not found on the search path"

"$here/../../scripts/with-xvfb" "$here/run_installed.sh" /usr/games/zumparola /usr/share/games/zumparola/Midi

apt_get remove zumparola
installed && fail "apt did not remove the package"
snapshot >"$work/after"

# Whatever appeared and belongs to no package was left behind.
left=()
while read -r path; do
    dpkg-query -S "$path" >/dev/null 2>&1 || left+=("$path")
done < <(comm -13 "$work/before" "$work/after")
while read -r path; do
    if [ -e "$path" ] && ! grep -qxF "$path" "$work/before"; then
        left+=("$path")
    fi
done <"$work/contents"
if [ "${#left[@]}" -gt 0 ]; then
    printf '  %s\n' "${left[@]}" >&2
    fail "files left behind after removing the package"
fi
echo "PASS: installed, started and removed without leaving a file"
