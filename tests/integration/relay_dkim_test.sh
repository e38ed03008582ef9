#!/bin/bash
# The relay recipe of docs/relay.md on loopback: a private Postfix relay with
# its submission port (STARTTLS, SASL), OpenDKIM as its milter and a polite
# rate, and aiosmtpd as the next hop. quillpost-cli send submits through the
# relay; what the next hop receives must carry a DKIM signature that dkimpy
# verifies with the test key, and the relay's queue must be empty afterwards.
#
# Usage: relay_dkim_test.sh QUILLPOST_CLI
set -u
cli=$1
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: a private Postfix instance needs root (its daemons run as postfix)"
    exit 77
fi
for program in opendkim postqueue; do
    command -v "$program" >/dev/null || { echo "skipped: $program is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import dkim' 2>/dev/null || { echo "skipped: python3-dkim is not installed"; exit 77; }
. "$here/mail_servers.sh"

work=$(mktemp -d /tmp/quillpost-relay-XXXXXX)
chmod 755 "$work"
cleanup() {
    stop_postfix "$work/relay"
    stop_by_pid_file "$work" opendkim
    stop_aiosmtpd "$work/next-hop"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/relay/maillog" ] && tail -20 "$work/relay/maillog" >&2
    exit 1
}

# The next hop: what the relay hands on is stored there.
next_hop=$(free_port)
start_aiosmtpd "$work/next-hop" "$next_hop" || fail "aiosmtpd did not start"

# OpenDKIM signs for quillpost.test with a key made here.
mkdir -p "$work/dkim"
openssl genrsa -out "$work/dkim/test.private" 2048 2>/dev/null || fail "cannot make the DKIM key"
openssl rsa -in "$work/dkim/test.private" -pubout -outform DER 2>/dev/null | base64 -w0 >"$work/dkim/public.b64"
chown -R opendkim:opendkim "$work/dkim"
chmod 700 "$work/dkim"
chmod 600 "$work/dkim/test.private"
milter=$(free_port)
cat >"$work/opendkim.conf" <<CONF
Mode                    s
Domain                  quillpost.test
Selector                test
KeyFile                 $work/dkim/test.private
Canonicalization        relaxed/simple
SignatureAlgorithm      rsa-sha256
SignHeaders             From,Reply-To,Subject,Date,Message-ID,To,Cc,MIME-Version,Content-Type,Content-Transfer-Encoding,Content-Disposition,In-Reply-To,References,List-Id,List-Unsubscribe,List-Unsubscribe-Post
OversignHeaders         From
Socket                  inet:$milter@127.0.0.1
UserID                  opendkim
InternalHosts           127.0.0.1
Syslog                  no
Background              no
# The test's key lies below /tmp, which everyone may write; a real relay keeps the check.
RequireSafeKeys         false
CONF
opendkim -f -x "$work/opendkim.conf" >"$work/opendkim.log" 2>&1 &
echo $! >"$work/opendkim.pid"
wait_for_port "$milter" || { cat "$work/opendkim.log" >&2; fail "OpenDKIM did not start"; }

# The relay: Postfix's test instance with the recipe's settings over it. Its
# local mailboxes are switched off, so every recipient is relayed.
make_test_ca "$work/ca" || fail "cannot make the test CA"
smtps=$(free_port)
submission=$(free_port)
POSTFIX_EXTRA_MAIN_CF="virtual_mailbox_domains =
relayhost = [127.0.0.1]:$next_hop
smtpd_milters = inet:127.0.0.1:$milter
non_smtpd_milters = \$smtpd_milters
milter_default_action = tempfail
default_destination_concurrency_limit = 2
smtp_destination_rate_delay = 1s
smtp_destination_recipient_limit = 50
maximal_queue_lifetime = 5d
smtp_tls_security_level = may" \
    start_postfix "$work/relay" "$smtps" "$work/ca" "$submission" || fail "the relay did not start"

to=""
for i in $(seq 1 60); do to+="reader$i@example.test, "; done
printf 'Spring news from the relay.\n' >"$work/message.txt"
"$cli" send --text --source "$work/message.txt" --subject "Signed by the relay" \
    --from "Newsletter <news@quillpost.test>" --to "$to" --server 127.0.0.1 --port "$submission" \
    --starttls --ca-file "$work/ca/ca.pem" --auth-name sender --password-file "$work/relay/password" \
    --pause 0 --timeout 20 >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "quillpost-cli send failed"; }

# 60 recipients at one destination, at most 50 per delivery: two deliveries, a second apart.
for _ in $(seq 100); do
    [ "$(ls "$work/next-hop/messages" | grep -c '\.rcpt$')" -ge 2 ] && break
    sleep 0.1
done
/usr/bin/python3 - "$work/next-hop/messages" "$work/dkim/public.b64" <<'PY' || fail "the relayed mail"
import email, glob, os, sys
import dkim

folder, public_key_file = sys.argv[1:3]
with open(public_key_file) as key:
    record = b"v=DKIM1; k=rsa; p=" + key.read().strip().encode()

def dns(name, timeout=5):
    return record if name == b"test._domainkey.quillpost.test." else None

recipients = []
for rcpt in sorted(glob.glob(os.path.join(folder, "*.rcpt"))):
    with open(rcpt) as lines:
        recipients += [line.strip() for line in lines][1:]
    with open(rcpt[:-len(".rcpt")] + ".eml", "rb") as eml:
        message = eml.read()
    if b"DKIM-Signature:" not in message:
        sys.exit("no DKIM signature in " + rcpt)
    if b"d=quillpost.test" not in message or b"s=test" not in message:
        sys.exit("the signature is not for quillpost.test with selector test")
    if not dkim.verify(message, dnsfunc=dns):
        sys.exit("the DKIM signature does not verify: " + rcpt)
    # The recipe's SignHeaders: the ids, the date and the body's structure are signed too.
    signature = str(email.message_from_bytes(message)["DKIM-Signature"])
    tags = dict(tag.strip().split("=", 1) for tag in signature.split(";") if "=" in tag)
    signed = {name.strip().lower() for name in "".join(tags["h"].split()).split(":")}
    missing = {"message-id", "date", "mime-version", "content-type", "content-transfer-encoding"} - signed
    if missing:
        sys.exit("headers left unsigned: %s" % ", ".join(sorted(missing)))
expected = sorted("reader%d@example.test" % i for i in range(1, 61))
if sorted(recipients) != expected:
    sys.exit("the next hop got %d recipients, not the 60 sent" % len(recipients))
PY

# Nothing left in the relay's queue.
for _ in $(seq 50); do
    postqueue -c "$work/relay/etc" -p 2>/dev/null | grep -q 'Mail queue is empty' && break
    sleep 0.1
done
postqueue -c "$work/relay/etc" -p 2>&1 | grep -q 'Mail queue is empty' ||
    { postqueue -c "$work/relay/etc" -p >&2; fail "the relay's queue is not empty"; }
echo "ok: relayed to 60 recipients, DKIM signature verified, queue empty"
