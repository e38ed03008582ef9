#!/bin/bash
# quillpost-cli send delivers an HTML message with pictures and an attachment
# to 250 recipients through real servers on loopback: Postfix over implicit
# TLS with AUTH LOGIN, Postfix's submission port with STARTTLS required, and
# aiosmtpd in the clear. What arrives must equal the message that was sent,
# for every recipient. On the submission port, test-server checks the login.
#
# Usage: send_integration_test.sh QUILLPOST_CLI postfix|postfix-starttls|aiosmtpd
set -u
cli=$1
server=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ "$server" != aiosmtpd ] && [ "$(id -u)" -ne 0 ]; then
    echo "skipped: a private Postfix instance needs root (its daemons run as postfix)"
    exit 77
fi
. "$here/mail_test_run.sh" send

recipient_fields "$work/addresses"

mkdir -p "$work/tmp"
common=(--source "$work/source/newsletter.html" --attach "$work/source/prices.bin"
        --subject "Spring news" --from "Quillpost Test <Sender@Quillpost.test>, second@quillpost.test"
        --to "$to" --cc "$cc" --bcc "$bcc" --server 127.0.0.1 --pause 0 --timeout 20
        --sent-file "$work/sent.txt" --keep-message "$work/sent.eml")

case "$server" in
postfix)
    make_test_ca "$work/ca" || fail "cannot make the test CA"
    port=$(free_port)
    start_postfix "$work/postfix" "$port" "$work/ca" || fail "Postfix did not start"
    TMPDIR="$work/tmp" "$cli" send "${common[@]}" --port "$port" --ssl --ca-file "$work/ca/ca.pem" \
        --auth-name sender --password-file "$work/postfix/password" >"$work/log" 2>"$work/status"
    status=$?
    ;;
postfix-starttls)
    make_test_ca "$work/ca" || fail "cannot make the test CA"
    port=$(free_port)
    submission=$(free_port)
    start_postfix "$work/postfix" "$port" "$work/ca" "$submission" || fail "Postfix did not start"
    login=(--server 127.0.0.1 --port "$submission" --starttls --ca-file "$work/ca/ca.pem" --auth-name sender --timeout 20)
    "$cli" test-server "${login[@]}" --password-file "$work/postfix/password" >"$work/test-log" 2>&1 ||
        { cat "$work/test-log" >&2; fail "test-server did not pass with the right password"; }
    tail -n 1 "$work/test-log" | grep -qx 'Test passed: the server accepts this login.' ||
        { cat "$work/test-log" >&2; fail "test-server gave no passing verdict"; }
    printf 'wrong' >"$work/wrong-password"
    "$cli" test-server "${login[@]}" --password-file "$work/wrong-password" >"$work/test-log" 2>&1 &&
        fail "test-server passed with a wrong password"
    tail -n 1 "$work/test-log" | grep -q '^Login failed: 535 5.7.8 ' ||
        { cat "$work/test-log" >&2; fail "test-server's verdict for a wrong password"; }
    grep -q '^<<< STARTTLS' "$work/test-log" || fail "test-server did not use STARTTLS"
    # The password never goes out in the clear: a plain session is refused its login.
    "$cli" test-server --server 127.0.0.1 --port "$submission" --auth-name sender \
        --password-file "$work/postfix/password" >"$work/test-log" 2>&1 && fail "a login in the clear passed"
    TMPDIR="$work/tmp" "$cli" send "${common[@]}" --port "$submission" --starttls --ca-file "$work/ca/ca.pem" \
        --auth-name sender --password-file "$work/postfix/password" >"$work/log" 2>"$work/status"
    status=$?
    ;;
aiosmtpd)
    port=$(free_port)
    start_aiosmtpd "$work/aiosmtpd" "$port" || fail "aiosmtpd did not start"
    TMPDIR="$work/tmp" "$cli" send "${common[@]}" --port "$port" >"$work/log" 2>"$work/status"
    status=$?
    ;;
*)
    fail "unknown server $server"
    ;;
esac

if [ "$status" -ne 0 ]; then
    cat "$work/log" "$work/status" >&2
    [ -f "$work/postfix/maillog" ] && tail -20 "$work/postfix/maillog" >&2
    fail "quillpost-cli send exited with $status"
fi
[ -z "$(ls -A "$work/tmp")" ] || fail "the temporary message file was left behind: $(ls "$work/tmp")"
[ -s "$work/sent.eml" ] || fail "--keep-message wrote nothing"
/usr/bin/python3 "$here/check_delivery.py" headers "$work/sent.eml" || exit 1
secret=$(cat "$work/postfix/password" 2>/dev/null || echo "no password")
# The three transactions share one connection.
/usr/bin/python3 "$here/check_delivery.py" log "$work/log" "$secret" 1 3 || { cat "$work/log" >&2; exit 1; }
/usr/bin/python3 "$here/check_delivery.py" sentfile "$work/sent.txt" "$work/addresses" || exit 1

if [ "$server" != aiosmtpd ]; then
    # Delivery into the Maildirs runs after the server's 250; wait for all 250.
    for _ in $(seq 300); do
        [ "$(find "$work/postfix/mail" -path '*/new/*' -type f | wc -l)" -ge 250 ] && break
        sleep 0.1
    done
    /usr/bin/python3 "$here/check_delivery.py" maildir "$work/postfix/mail" "$work/sent.eml" "$work/addresses" ||
        { tail -20 "$work/postfix/maillog" >&2; exit 1; }
    grep -q 'reject' "$work/postfix/maillog" && { grep reject "$work/postfix/maillog" >&2; fail "Postfix rejected something"; }
else
    /usr/bin/python3 "$here/check_delivery.py" aiosmtpd "$work/aiosmtpd/messages" "$work/sent.eml" \
        "$work/addresses" 95,95,60 || exit 1

    # Sent again with --skip-sent and one new address: only the new one goes out.
    TMPDIR="$work/tmp" "$cli" send --source "$work/source/newsletter.html" --from sender@quillpost.test \
        --to "$to" --cc "$cc" --bcc "$bcc, new@example.test" --server 127.0.0.1 --port "$port" --pause 0 \
        --sent-file "$work/sent.txt" --skip-sent >"$work/log2" 2>&1 || { cat "$work/log2" >&2; fail "the second send failed"; }
    [ "$(grep -c '^<<< RCPT TO: ' "$work/log2")" -eq 1 ] && grep -q '^<<< RCPT TO: <new@example.test>' "$work/log2" ||
        { cat "$work/log2" >&2; fail "--skip-sent did not leave out the addresses already sent"; }
    [ "$(tail -n 1 "$work/sent.txt")" = $'new@example.test\r' ] || fail "the new address was not appended"
fi
echo "ok: $server received the message for all 250 recipients"
