#!/usr/bin/env bash
# Runs a command as an ordinary user, as a pupil or a school's technician runs the game: as
# root it drops to the unprivileged "nobody", with no capabilities, no extra groups and a
# private home folder (Wine and the sound server keep their files there), removed afterwards.
# Usage: as_player.sh command [arguments...]
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    exec "$@"
fi
home="$(mktemp -d /tmp/zumparola-player.XXXXXX)"
trap 'rm -rf "$home"' EXIT
chown nobody:nogroup "$home"
setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all --bounding-set=-all --no-new-privs \
    env HOME="$home" TMPDIR="$home" XDG_RUNTIME_DIR="$home" USER=nobody LOGNAME=nobody "$@"
