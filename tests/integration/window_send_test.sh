#!/bin/bash
# The composer window sends an HTML message with pictures and an attachment to
# 250 recipients through the private Postfix (implicit TLS, AUTH LOGIN with the
# password typed into Options and stored). Every mailbox must then hold one
# message, equal to what quillpost-cli compose writes for the same fields once
# boundaries, content ids, Date and Message-ID are numbered.
#
# Usage: window_send_test.sh WINDOW_SEND_TEST QUILLPOST_CLI
set -u
window_test=$1
cli=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: a private Postfix instance needs root (its daemons run as postfix)"
    exit 77
fi
command -v xvfb-run >/dev/null || { echo "skipped: no xvfb-run"; exit 77; }
. "$here/mail_test_run.sh" window-send

recipient_fields "$work/addresses"
printf '%s' "$to" >"$work/to"
printf '%s' "$cc" >"$work/cc"
printf '%s' "$bcc" >"$work/bcc"
from="Quillpost Test <Sender@Quillpost.test>, second@quillpost.test"

"$cli" compose --source "$work/source/newsletter.html" --attach "$work/source/prices.bin" \
    --subject "Spring news" --from "$from" --to "$to" --cc "$cc" --output "$work/composed.eml" ||
    fail "quillpost-cli compose failed"

make_test_ca "$work/ca" || fail "cannot make the test CA"
port=$(free_port)
start_postfix "$work/postfix" "$port" "$work/ca" || fail "Postfix did not start"

mkdir -p "$work/tmp" "$work/home"
# The test CA is the only root the window's TLS trusts here.
HOME="$work/home" TMPDIR="$work/tmp" SSL_CERT_FILE="$work/ca/ca.pem" \
    QUILLPOST_E2E_PORT="$port" QUILLPOST_E2E_PASSWORD_FILE="$work/postfix/password" \
    QUILLPOST_E2E_SOURCE="$work/source" QUILLPOST_E2E_TO="$work/to" QUILLPOST_E2E_CC="$work/cc" \
    QUILLPOST_E2E_BCC="$work/bcc" \
    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" "$window_test" >"$work/window.log" 2>&1 ||
    { cat "$work/window.log" >&2; tail -20 "$work/postfix/maillog" >&2; fail "the window's send failed"; }
grep -q '^\[  PASSED  \] 1 test' "$work/window.log" || { cat "$work/window.log" >&2; fail "the window test did not run"; }
[ -z "$(ls -A "$work/tmp")" ] || fail "the temporary message file was left behind: $(ls "$work/tmp")"

# Delivery into the Maildirs runs after the server's 250; wait for all 250.
for _ in $(seq 300); do
    [ "$(find "$work/postfix/mail" -path '*/new/*' -type f | wc -l)" -ge 250 ] && break
    sleep 0.1
done
/usr/bin/python3 "$here/check_delivery.py" composed "$work/postfix/mail" "$work/composed.eml" "$work/addresses" ||
    { tail -20 "$work/postfix/maillog" >&2; exit 1; }
grep -q 'reject' "$work/postfix/maillog" && { grep reject "$work/postfix/maillog" >&2; fail "Postfix rejected something"; }
echo "ok: the window's message reached all 250 mailboxes"
