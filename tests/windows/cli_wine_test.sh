#!/bin/bash
# quillpost-cli.exe under Wine, beside the Linux build: compose writes the
# message the Linux build writes for the same page, send delivers it to
# aiosmtpd on loopback, and send --ssl to a private Postfix verifies the server
# through a CA put into the Wine prefix's ROOT store (no --ca-file): before
# that, the same send must fail its handshake.
#
# Usage: cli_wine_test.sh WINE_PREFIX QUILLPOST_CLI_EXE TRUST_CA_EXE LINUX_QUILLPOST_CLI
set -u
prefix=$1
exe=$2
trust_ca=$3
linux_cli=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../integration/mail_test_run.sh" wine

windows() { "$here/../../scripts/windows/wine" "$prefix" "$@"; }
# The Windows form of a Unix path: drive Z: is the Unix root in every Wine prefix.
winpath() { local path=${1//\//\\}; printf 'Z:%s' "$path"; }
printf '%s\n' rcpt001@example.test rcpt002@example.test rcpt003@example.test >"$work/addresses"
fields=(--subject "Spring news" --from "Quillpost Test <sender@quillpost.test>"
        --to "Reader One <rcpt001@example.test>, rcpt002@example.test" --cc "rcpt003@example.test")
unix_sources=(--source "$work/source/newsletter.html" --attach "$work/source/prices.bin")
windows_sources=(--source "$(winpath "$work/source/newsletter.html")" --attach "$(winpath "$work/source/prices.bin")")

# compose: the same message as the Linux build's.
"$linux_cli" compose "${unix_sources[@]}" "${fields[@]}" --output "$work/linux.eml" ||
    fail "the Linux build's compose failed"
windows "$exe" compose "${windows_sources[@]}" "${fields[@]}" --output "$(winpath "$work/windows.eml")" \
    >"$work/compose.log" 2>&1 || { cat "$work/compose.log" >&2; fail "quillpost-cli.exe compose failed"; }
/usr/bin/python3 "$here/compare_messages.py" "$work/linux.eml" "$work/windows.eml" ||
    fail "quillpost-cli.exe compose wrote another message than the Linux build"

send() { # LOG [OPTIONS...]: quillpost-cli.exe send of the fixture to the three addresses
    local log=$1
    shift
    windows "$exe" send "${windows_sources[@]}" "${fields[@]}" --server 127.0.0.1 --pause 0 --timeout 30 \
        --keep-message "$(winpath "$work/sent.eml")" "$@" >"$log" 2>&1
}

# send: to aiosmtpd in the clear.
port=$(free_port)
start_aiosmtpd "$work/aiosmtpd" "$port" || fail "aiosmtpd did not start"
send "$work/send.log" --port "$port" || { cat "$work/send.log" >&2; fail "quillpost-cli.exe send failed"; }
/usr/bin/python3 "$here/../integration/check_delivery.py" aiosmtpd "$work/aiosmtpd/messages" "$work/sent.eml" \
    "$work/addresses" 3 || { cat "$work/send.log" >&2; exit 1; }
/usr/bin/python3 "$here/compare_messages.py" "$work/linux.eml" "$work/sent.eml" ||
    fail "quillpost-cli.exe send sent another message than the Linux build composes"
echo "ok: compose and send under Wine"

if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the TLS send to a private Postfix needs root (its daemons run as postfix)"
    exit 0
fi
# send --ssl: Postfix's certificate is verified through the ROOT store alone.
make_test_ca "$work/ca" || fail "cannot make the test CA"
port=$(free_port)
start_postfix "$work/postfix" "$port" "$work/ca" || fail "Postfix did not start"
tls=(--port "$port" --ssl --auth-name sender --password-file "$(winpath "$work/postfix/password")")
send "$work/untrusted.log" "${tls[@]}" && { cat "$work/untrusted.log" >&2; fail "the send passed before the CA was trusted"; }
# The client refuses the certificate, so Postfix sees the handshake fail (its log comes a moment later).
for _ in $(seq 100); do
    grep -q 'SSL_accept error' "$work/postfix/maillog" 2>/dev/null && break
    sleep 0.1
done
grep -q 'SSL_accept error' "$work/postfix/maillog" ||
    { cat "$work/untrusted.log" "$work/postfix/maillog" >&2; fail "the send before the CA was trusted did not fail its handshake"; }
windows "$trust_ca" "$(winpath "$work/ca/ca.pem")" || fail "the CA could not be put into the ROOT store"
send "$work/tls.log" "${tls[@]}" || { cat "$work/tls.log" "$work/postfix/maillog" >&2; fail "the TLS send failed"; }
# Delivery into the Maildirs runs after the server's 250.
for _ in $(seq 300); do
    [ "$(find "$work/postfix/mail" -path '*/new/*' -type f | wc -l)" -ge 3 ] && break
    sleep 0.1
done
/usr/bin/python3 "$here/../integration/check_delivery.py" maildir "$work/postfix/mail" "$work/sent.eml" \
    "$work/addresses" || { tail -20 "$work/postfix/maillog" >&2; exit 1; }
echo "ok: TLS send under Wine, verified through the ROOT store"
