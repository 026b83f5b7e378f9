#!/usr/bin/env bash
# Starts the real program with --fullscreen and checks from outside that its one window
# covers the whole screen; --help lists the option without a display.
# Usage: fullscreen_start.sh <zumparola>
set -uo pipefail
program="$1"

DISPLAY= "$program" --help | grep -q -- "--fullscreen" || { echo "--help does not list --fullscreen"; exit 1; }

"$program" --fullscreen &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
screen="$(xdpyinfo | awk '/dimensions:/ {print $2}')"
for _ in $(seq 100); do
    window="$(xdotool search --onlyvisible --name 'ZUMPAROLA' 2>/dev/null | head -n1)"
    if [ -n "$window" ]; then
        size="$(xdotool getwindowgeometry "$window" | awk '/Geometry:/ {print $2}')"
        position="$(xdotool getwindowgeometry "$window" | awk '/Position:/ {print $2}')"
        if [ "$size" = "$screen" ] && [ "$position" = "0,0" ]; then
            echo "fullscreen: $size at $position"
            exit 0
        fi
    fi
    sleep 0.1
done
echo "no window covering $screen: last ${size:-none} at ${position:-none}"
exit 1
