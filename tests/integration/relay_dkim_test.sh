#!/bin/bash
# The relay recipe of docs/relay.md on loopback, from the page's own blocks
# (relay_recipe.sh): Postfix's chrooted submission port with STARTTLS and the
# sasldb login, OpenDKIM as its milter, the polite rate; aiosmtpd is the next
# hop. quillpost-cli send submits 200 recipients through the relay (three
# transactions); the next hop must get three deliveries, each with all of its
# transaction's recipients, each with a DKIM signature that dkimpy verifies
# against the record opendkim-genkey wrote and that covers the headers the
# recipe's SignHeaders names, and the relay's queue must be empty afterwards.
#
# Usage: relay_dkim_test.sh QUILLPOST_CLI
set -u
cli=$1
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: a private Postfix instance needs root (its daemons run as postfix)"
    exit 77
fi
for program in opendkim opendkim-genkey postqueue saslpasswd2; do
    command -v "$program" >/dev/null || { echo "skipped: $program is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import dkim' 2>/dev/null || { echo "skipped: python3-dkim is not installed"; exit 77; }
. "$here/mail_servers.sh"
. "$here/relay_recipe.sh"

work=$(make_relay_work) || { echo "FAIL: cannot make a folder below /run" >&2; exit 1; }
cleanup() {
    stop_relay_recipe "$work"
    stop_aiosmtpd "$work/next-hop"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/relay/maillog" ] && tail -20 "$work/relay/maillog" >&2
    [ -f "$work/opendkim.log" ] && tail -5 "$work/opendkim.log" >&2
    exit 1
}

next_hop=$(free_port)
start_aiosmtpd "$work/next-hop" "$next_hop" || fail "aiosmtpd did not start"
start_relay_recipe "$work" "$next_hop" || fail "the relay of docs/relay.md did not start"

to=""
for i in $(seq 1 200); do to+="reader$i@example.test, "; done
printf 'Spring news from the relay.\n' >"$work/message.txt"
"$cli" send --text --source "$work/message.txt" --subject "Signed by the relay" \
    --from "Newsletter <news@example.org>" --to "$to" --server 127.0.0.1 --port "$relay_submission" \
    --starttls --ca-file "$work/ca/ca.pem" --auth-name newsletter --password-file "$relay_password" \
    --pause 0 --timeout 20 >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "quillpost-cli send failed"; }

# Three messages, one destination, a second apart: about two seconds.
for _ in $(seq 150); do
    [ "$(ls "$work/next-hop/messages" | grep -c '\.rcpt$')" -ge 3 ] && break
    sleep 0.1
done
/usr/bin/python3 - "$work/next-hop/messages" "$work/opendkim/keys/example.org/mail2026.txt" <<'PY' || fail "the relayed mail"
import email, glob, os, re, sys
import dkim

folder, record_file = sys.argv[1:3]
# The TXT record as the page says to publish it: the quoted strings of mail2026.txt.
with open(record_file) as published:
    record = "".join(re.findall(r'"([^"]*)"', published.read())).encode()

def dns(name, timeout=5):
    return record if name == b"mail2026._domainkey.example.org." else None

recipients, sizes = [], []
for rcpt in sorted(glob.glob(os.path.join(folder, "*.rcpt"))):
    with open(rcpt) as lines:
        delivered = [line.strip() for line in lines][1:]
    recipients += delivered
    sizes.append(len(delivered))
    with open(rcpt[:-len(".rcpt")] + ".eml", "rb") as eml:
        message = eml.read()
    if b"DKIM-Signature:" not in message:
        sys.exit("no DKIM signature in " + rcpt)
    if not dkim.verify(message, dnsfunc=dns):
        sys.exit("the DKIM signature does not verify: " + rcpt)
    signature = str(email.message_from_bytes(message)["DKIM-Signature"])
    tags = dict(tag.strip().split("=", 1) for tag in signature.split(";") if "=" in tag)
    if tags.get("d") != "example.org" or tags.get("s") != "mail2026":
        sys.exit("the signature is not for example.org with selector mail2026")
    # The recipe's SignHeaders: the ids, the date and the body's structure are signed too.
    signed = {name.strip().lower() for name in "".join(tags["h"].split()).split(":")}
    missing = {"message-id", "date", "mime-version", "content-type", "content-transfer-encoding"} - signed
    if missing:
        sys.exit("headers left unsigned: %s" % ", ".join(sorted(missing)))
expected = sorted("reader%d@example.test" % i for i in range(1, 201))
if sorted(recipients) != expected:
    sys.exit("the next hop got %d recipients, not the 200 sent" % len(recipients))
# The recipient limit keeps each transaction of 95 whole: no delivery is split.
if sorted(sizes) != [10, 95, 95]:
    sys.exit("deliveries of %s recipients, not 95, 95 and 10" % sorted(sizes))
PY

for _ in $(seq 50); do
    postqueue -c "$relay_dir/etc" -p 2>/dev/null | grep -q 'Mail queue is empty' && break
    sleep 0.1
done
postqueue -c "$relay_dir/etc" -p 2>&1 | grep -q 'Mail queue is empty' ||
    { postqueue -c "$relay_dir/etc" -p >&2; fail "the relay's queue is not empty"; }
echo "ok: 200 recipients relayed in three whole deliveries, DKIM signatures verified, queue empty"
