#!/bin/sh
# Runs the Secret Service tests in one situation: "keyring" (gnome-keyring in a
# private D-Bus session), "none" (no session bus at all) or "silent" (a bus
# where the Secret Service never answers). Every user folder points into a
# temporary folder, so nothing of the real user is read or changed.
set -eu
situation=$1
program=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/quillpost-secret-XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL
export QUILLPOST_SECRET_SERVICE="$situation"

# No exec below: the trap must still remove the folder.
status=0
case "$situation" in
keyring)
    # The daemon reads the login keyring's password on stdin and creates the
    # keyring unlocked; it ends with the session's bus.
    dbus-run-session -- sh -c '
        printf "test-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
        exec "$0"' "$program" || status=$?
    ;;
none)
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$program" || status=$?
    ;;
silent)
    dbus-run-session -- "$program" || status=$?
    ;;
*)
    echo "unknown situation: $situation" >&2
    exit 2
    ;;
esac
exit "$status"
