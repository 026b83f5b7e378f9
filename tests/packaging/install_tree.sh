#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and checks that every file lies in
# its place, that nothing else was installed, and that the files refer to each other.
# Usage: install_tree.sh <build dir> <source dir> <prefix>
set -euo pipefail

build="$1"
source="$2"
prefix="$3"
id="example.bandadelcarotino.Zumparola"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix"

expected=(
    games/zumparola
    "share/applications/$id.desktop"
    "share/icons/hicolor/scalable/apps/$id.svg"
    "share/metainfo/$id.metainfo.xml"
    share/man/man6/zumparola.6.gz
    share/man/it/man6/zumparola.6.gz
    share/doc/zumparola/copyright
)
tunes=0
for tune in "$source"/resources/Midi/*.mid; do
    expected+=("share/games/zumparola/Midi/$(basename "$tune")")
    tunes=$((tunes + 1))
done
[ "$tunes" -gt 0 ] || fail "no tunes in $source/resources/Midi"

diff -u <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f -printf '%P\n' | sort) \
    || fail "the installed files differ from the expected ones (- expected, + installed)"

[ -x "$prefix/games/zumparola" ] || fail "the program is not executable"
for tune in schumann20.mid entreating.mid schumann10.mid schumann18.mid; do
    [ -f "$prefix/share/games/zumparola/Midi/$tune" ] || fail "the tune $tune is not installed"
done
for tune in "$source"/resources/Midi/*.mid; do
    cmp -s "$tune" "$prefix/share/games/zumparola/Midi/$(basename "$tune")" \
        || fail "installed $(basename "$tune") differs from its source"
done

# The desktop entry starts the program and shows the icon; the metadata names the entry.
desktop="$prefix/share/applications/$id.desktop"
grep -qx "Exec=zumparola" "$desktop" || fail "the desktop entry does not start zumparola"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry does not name the icon $id"
grep -qx "Categories=Education;Game;" "$desktop" || fail "the desktop entry is not under Education and Game"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" \
    || fail "the metadata does not launch $id.desktop"
grep -q "<id>$id</id>" "$prefix/share/metainfo/$id.metainfo.xml" || fail "the metadata id is not $id"

# The manual page is a valid compressed roff page of section 6.
gzip -dc "$prefix/share/man/man6/zumparola.6.gz" | grep -q '^\.TH ZUMPAROLA 6 ' \
    || fail "the manual page is not a section 6 page"

echo "PASS: ${#expected[@]} files in place under $prefix"
