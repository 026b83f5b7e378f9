#!/usr/bin/env bash
# Starts an installed ZUMPAROLA on the X server of $DISPLAY (see scripts/with-xvfb) and checks, from outside,
# that it reached the menu and opened the menu tune in its installed Midi folder.
# Usage: run_installed.sh <program> <Midi folder>
set -euo pipefail

program="$1"
midi="$2"
title="Banda del Carotino    ZUMPAROLA   Memorizzazione delle tabelline"
tune="schumann20.mid"
limit=60  # seconds to wait for each event; generous for a loaded machine

work="$(mktemp -d)"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        echo "--- $(basename "$log")" >&2
        cat "$log" >&2
    done
    exit 1
}

# waits until the command succeeds, or fails after the time limit
await() {
    local what="$1"
    shift
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$what"
        sleep 0.2
    done
}

[ -x "$program" ] || fail "$program is not an executable file"
[ -f "$midi/$tune" ] || fail "$midi/$tune is missing"

display="${DISPLAY:?run it on an X server of its own, e.g. through scripts/with-xvfb}"

inotifywait -m -e open --format '%f' "$midi" >"$work/opened" 2>"$work/inotify.log" &
pids+=($!)
await "inotifywait set no watch" grep -q "Watches established" "$work/inotify.log"

mkdir -m 700 "$work/home" "$work/runtime"
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$display" HOME="$work/home" \
    XDG_RUNTIME_DIR="$work/runtime" "$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids=("$program_pid" "${pids[@]}")

menu_shown() {
    local id
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended early"
    for id in $(DISPLAY="$display" xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null); do
        [ "$(DISPLAY="$display" xdotool getwindowname "$id")" = "$title" ] && return 0
    done
    return 1
}
await "no visible window titled \"$title\"" menu_shown
echo "menu window shown: \"$title\""

await "the program did not open $midi/$tune" grep -qx "$tune" "$work/opened"
echo "opened $midi/$tune"

kill -0 "$program_pid" 2>/dev/null || fail "the program ended after opening its tune"
echo "PASS"
