#!/usr/bin/env bash
# The Windows window program under Wine on a virtual display of its own, in a
# Wine prefix of its own: the composer appears, a second start leaves it the only
# one, it closes on a close request (what its title bar's close button sends),
# and its settings are stored in the registry.
# Usage: window_smoke_test.sh BUILD_DIR   (the folder scripts/build-windows filled)
set -euo pipefail
build=$(cd "$1" && pwd)
exe=$build/bin/quillpost.exe
[[ -f $exe ]] || { echo "window smoke test: no $exe" >&2; exit 1; }
test_name="window smoke test"
. "$(dirname "$0")/wine_display.sh"

stored() { # value name in the Options key of the Wine registry
    "$wine" reg query 'HKCU\Software\Quillpost\Options' /v "$1" >/dev/null 2>&1
}

"$wine" "$exe" >"$work/program.log" 2>&1 &
program=$!
# Composers: windows titled "Quillpost" of the composer's size (the box of a
# second instance has the same title).
composers() {
    local window height
    for window in $(xwininfo -root -tree | awk '$2 == "\"Quillpost\":" {print $1}'); do
        height=$(xwininfo -id "$window" | awk '/Height:/ {print $2}')
        ((height > 300)) && echo "$window"
    done
    return 0
}
for _ in $(seq 600); do
    kill -0 "$program" 2>/dev/null || fail "quillpost.exe ended before its window appeared"
    [[ -n $(composers) ]] && break
    sleep 0.2
done
[[ -n $(composers) ]] || fail "no composer window within 120 s"

# A second start hands over to the running one and ends; one composer stays.
timeout 60 "$wine" "$exe" >"$work/second.log" 2>&1 || fail "a second start did not end cleanly within 60 s"
(($(composers | wc -l) == 1)) || fail "a second start left $(composers | wc -l) composers"
# The message fields are stored when the window closes, not before.
! stored MailSubject || fail "the message fields were stored before the window closed"

"$wine" taskkill /im quillpost.exe >/dev/null 2>&1 || fail "taskkill found no quillpost.exe"
for _ in $(seq 300); do kill -0 "$program" 2>/dev/null || break; sleep 0.2; done
kill -0 "$program" 2>/dev/null && fail "quillpost.exe did not end within 60 s of the close request"
status=0
wait "$program" || status=$?
((status == 0)) || fail "quillpost.exe ended with status $status"

for name in FirstRun MailType MailSubject MailFrom MailTo; do
    stored "$name" || fail "no $name among the stored settings after the window closed"
done
echo "window smoke test: the composer appeared, stayed alone on a second start, closed and stored its settings"
