#!/usr/bin/env bash
# Runs a command on a private Xvfb server: takes the first free display from :90 on,
# and stops that server by its PID when the command ends, also on failure or interruption.
set -uo pipefail

server_pid=""
stop_server() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null
        wait "$server_pid" 2>/dev/null
        server_pid=""
    fi
}
trap stop_server EXIT
trap 'exit 130' INT TERM

log="$(mktemp)"
display=""
for number in $(seq 90 189); do
    # A lock file or socket means another server has this number.
    [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
    Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$log" 2>&1 &
    server_pid=$!
    for _ in $(seq 200); do
        [ -e "/tmp/.X11-unix/X$number" ] && break
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.025
    done
    if kill -0 "$server_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$number" ] \
        && DISPLAY=":$number" xdpyinfo >/dev/null 2>&1; then
        display=":$number"
        break
    fi
    # Another server took the number first: try the next one.
    stop_server
done
if [ -z "$display" ]; then
    echo "run-xvfb: no free display number found" >&2
    cat "$log" >&2
    rm -f "$log"
    exit 1
fi
rm -f "$log"
echo "run-xvfb: Xvfb $display (pid $server_pid)"

DISPLAY="$display" "$@"
status=$?
stop_server
exit "$status"
