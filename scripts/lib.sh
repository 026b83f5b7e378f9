# Shared by the project's scripts: finds the project and installs what is missing.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PACKAGES_FILE="$ROOT/packaging/debian-packages.txt"

# Runs a command as root: directly when root, else through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# Prints the first of the alternatives "a|b|…" that this release's apt knows
# (package names differ between Debian releases); nothing when it knows none.
first_known() {
    local alt
    for alt in ${1//|/ }; do
        if [ -n "$(apt-cache policy "$alt" 2>/dev/null | sed -n 's/^ *Candidate: *//p' | grep -v '(none)')" ]; then
            echo "$alt"
            return 0
        fi
    done
}

# Installs the Debian packages of a list (default: packaging/debian-packages.txt) that are not
# installed yet: install_missing [FILE]
install_missing() {
    local list="${1:-$PACKAGES_FILE}" missing=() line pkg updated=""
    while read -r line; do
        [ -z "$line" ] && continue
        pkg="$line"
        if [[ "$line" == *"|"* ]]; then
            pkg="$(first_known "$line")"
            if [ -z "$pkg" ] && [ -z "$updated" ]; then
                as_root apt-get update -q
                updated=yes
                pkg="$(first_known "$line")"
            fi
            if [ -z "$pkg" ]; then
                echo "No package of '$line' is known to apt." >&2
                return 1
            fi
        fi
        if [ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]; then
            missing+=("$pkg")
        fi
    done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$list")
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    [ -n "$updated" ] || as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures (first time only) and builds the tree of a CMake preset, or only some of its
# targets: build_preset NAME [TARGET...]
build_preset() {
    if [ ! -f "$ROOT/build/$1/build.ninja" ]; then
        cmake --preset "$1"
    fi
    cmake --build --preset "$1" ${2:+--target "${@:2}"}
}

# Where scripts/windows-toolchain keeps the Windows Qt and FluidSynth, outside the tree so that
# every checkout reuses them: $ZUMPAROLA_WINDOWS_CACHE, else /var/cache/zumparola-windows when
# root or when it exists already, else the user's cache folder.
windows_cache() {
    if [ -n "${ZUMPAROLA_WINDOWS_CACHE:-}" ]; then
        echo "$ZUMPAROLA_WINDOWS_CACHE"
    elif [ "$(id -u)" -eq 0 ] || [ -d /var/cache/zumparola-windows ]; then
        echo /var/cache/zumparola-windows
    else
        echo "${XDG_CACHE_HOME:-$HOME/.cache}/zumparola-windows"
    fi
}
