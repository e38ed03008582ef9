#!/bin/sh
# Runs a program in a D-Bus session of its own whose Secret Service holds every
# store for DELAY milliseconds before it answers. The program finds the service's
# call log in QUILLPOST_SECRET_SERVICE_LOG.
set -eu
delay=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/quillpost-keyring-XXXXXX")
trap 'rm -rf "$work"' EXIT
export QUILLPOST_SECRET_SERVICE_LOG="$work/calls.log"
service=$(dirname "$0")/slow_secret_service.py

status=0
dbus-run-session -- sh -c '
    service=$1 delay=$2 work=$3
    shift 3
    /usr/bin/python3 "$service" "$delay" "$QUILLPOST_SECRET_SERVICE_LOG" >"$work/ready" &
    pid=$!
    for i in $(seq 100); do
        grep -q ready "$work/ready" 2>/dev/null && break
        sleep 0.05
    done
    status=0
    "$@" || status=$?
    kill "$pid"
    exit "$status"' sh "$service" "$delay" "$work" "$@" || status=$?
exit "$status"
