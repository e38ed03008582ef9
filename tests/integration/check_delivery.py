"""Checks what the real servers received against the message that was sent.

  check_delivery.py maildir MAIL_FOLDER MESSAGE_FILE ADDRESSES_FILE
      Postfix: every address (one per line, "rcptNNN@example.test") has exactly
      one message in its Maildir, equal to MESSAGE_FILE once the trace headers
      Postfix adds at the top are taken off (Postfix stores lines with LF); the
      message carries one Message-ID, which Postfix keeps and adds to none.
  check_delivery.py aiosmtpd MESSAGES_FOLDER MESSAGE_FILE ADDRESSES_FILE BATCHES
      aiosmtpd: the envelopes name every address exactly once, in transactions
      of the sizes given (e.g. 95,95,60), and each original_content equals
      MESSAGE_FILE byte for byte.
  check_delivery.py composed MAIL_FOLDER MESSAGE_FILE ADDRESSES_FILE
      Postfix, the window's send: every address has exactly one message, equal
      to MESSAGE_FILE (written separately by quillpost-cli compose) once both
      have their boundaries and content ids numbered in order of appearance
      (also inside the decoded HTML) and their Date and Message-ID replaced.
  check_delivery.py log LOG_FILE SECRET CONNECTIONS TRANSACTIONS
      the log holds neither the secret nor its base64 form, and shows the
      numbers of connections and of transactions (MAIL FROM) expected.
  check_delivery.py sentfile SENT_FILE ADDRESSES_FILE
      the sent-addresses file holds every address once, each line ended by CR LF.
  check_delivery.py headers MESSAGE_FILE
      the To and Cc of the fields recipient_fields gives, as a reader takes them:
      "Reader NNN" and rcptNNN@example.test for 1 to 100, then rcpt101 to rcpt200
      without names, the Cc's repeat of rcpt001 left out.
"""

import base64
import difflib
import email
import email.policy
import email.utils
import glob
import hashlib
import os
import re
import sys

POSTFIX_TRACE_HEADERS = (b"return-path:", b"x-original-to:", b"delivered-to:", b"received:")


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def read_addresses(path):
    with open(path) as lines:
        return [line.strip() for line in lines if line.strip()]


def strip_postfix_trace(data):
    lines = data.split(b"\n")
    i = 0
    while i < len(lines) and lines[i].lower().startswith(POSTFIX_TRACE_HEADERS):
        i += 1
        while i < len(lines) and lines[i][:1] in (b" ", b"\t"):
            i += 1
    return b"\n".join(lines[i:])


def check_maildir(folder, message_path, addresses_path):
    with open(message_path, "rb") as message:
        expected = message.read().replace(b"\r\n", b"\n")
    if b"\r" in expected:
        fail("the message file holds a bare CR")
    header = expected.split(b"\n\n", 1)[0].lower()
    if header.count(b"\nmessage-id: <") != 1:
        fail("the message file has no single Message-ID")
    for address in read_addresses(addresses_path):
        box = address.split("@")[0]
        files = glob.glob(os.path.join(folder, box, "new", "*")) + glob.glob(os.path.join(folder, box, "cur", "*"))
        if len(files) != 1:
            fail("%s has %d messages" % (address, len(files)))
        with open(files[0], "rb") as delivered:
            body = strip_postfix_trace(delivered.read())
        if body != expected:
            fail("the message of %s differs from the file that was sent" % address)


def comparable(data):
    """The message as text in which only what differs from one writing to the next is numbered."""
    message = email.message_from_bytes(data.replace(b"\r\n", b"\n"), policy=email.policy.compat32)
    text = []
    for part in message.walk():
        for name, value in part.items():
            if name.lower() == "date":
                value = "(date)"
            elif name.lower() == "message-id":
                value = "(message id)"
            text.append("%s: %s" % (name, value))
        if not part.is_multipart():
            payload = part.get_payload(decode=True) or b""
            text.append(payload.decode("latin-1") if part.get_content_type() == "text/html" else
                        "(%d bytes, %s)" % (len(payload), hashlib.sha256(payload).hexdigest()))
    joined = "\n".join(text)
    for pattern in (r"----=_NextPart_[0-9A-F_]+", r"[0-9]+\$[0-9]+@[A-Za-z0-9.-]+"):
        seen = {}
        joined = re.sub(pattern, lambda m: seen.setdefault(m.group(0), "(%d)" % (len(seen) + 1)), joined)
    return joined


def check_composed(folder, message_path, addresses_path):
    with open(message_path, "rb") as message:
        expected = comparable(message.read())
    for address in read_addresses(addresses_path):
        box = address.split("@")[0]
        files = glob.glob(os.path.join(folder, box, "new", "*")) + glob.glob(os.path.join(folder, box, "cur", "*"))
        if len(files) != 1:
            fail("%s has %d messages" % (address, len(files)))
        with open(files[0], "rb") as delivered:
            got = comparable(strip_postfix_trace(delivered.read()))
        if got != expected:
            diff = "\n".join(list(difflib.unified_diff(expected.splitlines(), got.splitlines(), lineterm=""))[:40])
            fail("the message of %s differs from the one quillpost-cli compose writes:\n%s" % (address, diff))


def check_aiosmtpd(folder, message_path, addresses_path, batches):
    with open(message_path, "rb") as message:
        expected = message.read()
    envelopes = sorted(glob.glob(os.path.join(folder, "*.rcpt")))
    sizes = []
    named = []
    for envelope in envelopes:
        with open(envelope) as lines:
            rcpts = [line.strip() for line in lines][1:]
        sizes.append(len(rcpts))
        named += rcpts
        with open(envelope[: -len(".rcpt")] + ".eml", "rb") as content:
            if content.read() != expected:
                fail("%s differs from the file that was sent" % os.path.basename(envelope))
    wanted = [int(size) for size in batches.split(",")]
    if sizes != wanted:
        fail("transactions of %s recipients, expected %s" % (sizes, wanted))
    if named != read_addresses(addresses_path):
        fail("the envelopes do not name every address once, in order")


def check_log(log_path, secret, connections, transactions):
    with open(log_path, "rb") as log:
        text = log.read()
    for form in (secret.encode(), base64.b64encode(secret.encode())):
        if form in text:
            fail("the log shows the password")
    count = text.count(b"<<< Connecting to ")
    if count != int(connections):
        fail("%d connections in the log, expected %s" % (count, connections))
    count = text.count(b"<<< MAIL FROM: ")
    if count != int(transactions):
        fail("%d transactions in the log, expected %s" % (count, transactions))
    if b"\nSent email successfully.\n" not in text:
        fail("the log does not end in success")


def check_sent_file(sent_path, addresses_path):
    with open(sent_path, "rb") as sent:
        data = sent.read()
    if not data.endswith(b"\r\n") or data.count(b"\r\n") != data.count(b"\n"):
        fail("the sent-addresses file does not end every line with CR LF")
    if sorted(data.decode().split("\r\n")[:-1]) != sorted(read_addresses(addresses_path)):
        fail("the sent-addresses file does not list every address once")


def check_headers(message_path):
    with open(message_path, "rb") as message:
        parsed = email.message_from_binary_file(message, policy=email.policy.default)
    expected = {
        "To": [("Reader %03d" % i, "rcpt%03d@example.test" % i) for i in range(1, 101)],
        "Cc": [("", "rcpt%03d@example.test" % i) for i in range(101, 201)],
    }
    for name, want in expected.items():
        header = parsed[name]
        if header is None or header.defects:
            fail("the %s header is missing or flawed: %r" % (name, header and header.defects))
        got = [(address.display_name, address.addr_spec) for address in header.addresses]
        if got != want or email.utils.getaddresses(parsed.get_all(name)) != want:
            fail("the %s header reads as %r" % (name, got))


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    {"maildir": check_maildir, "composed": check_composed, "aiosmtpd": check_aiosmtpd, "log": check_log,
     "sentfile": check_sent_file, "headers": check_headers}[mode](*args)


if __name__ == "__main__":
    main()
