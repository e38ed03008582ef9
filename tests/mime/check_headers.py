"""Reads a message with Python's email package and with mblaze's mshow and
checks that both decode the subject, the sender's name and every part's name.

Usage: check_headers.py MESSAGE SUBJECT FROM_NAME NAME...

Every NAME must be the decoded name of a part (attachment or embedded file),
in order; mshow, which reads no RFC 2231 continuations, must show a name that
is continued as its ASCII stand-in. The whole message must be 7-bit (its bodies are base64). The Message-ID must be one
syntactically valid msg-id. Prints what is wrong and exits 1, else exits 0.
"""

import email
import email.policy
import os
import re
import subprocess
import sys
import tempfile

DOT_ATOM = r"[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"


def fail(text):
    print(text)
    sys.exit(1)


def main():
    path, subject, from_name = sys.argv[1:4]
    names = sys.argv[4:]
    raw = open(path, "rb").read()
    header_end = raw.find(b"\r\n\r\n")
    if any(byte > 127 for byte in raw):
        fail("8-bit bytes in the message")
    message = email.message_from_bytes(raw, policy=email.policy.default)
    ids = re.findall(rb"^Message-ID: (.*)\r$", raw[:header_end + 2], re.M)
    if len(ids) != 1 or not re.fullmatch(("<%s@%s>" % (DOT_ATOM, DOT_ATOM)).encode(), ids[0]):
        fail("Message-ID lines: %r" % ids)
    if str(message["Subject"]) != subject:
        fail("python subject %r" % str(message["Subject"]))
    if message["From"].addresses[0].display_name != from_name:
        fail("python from %r" % message["From"].addresses[0].display_name)
    found = [part.get_filename() or part.get_param("name") for part in message.walk()
             if not part.is_multipart() and not part.get_content_type().startswith("text/")]
    if found != names:
        fail("python names %r" % found)

    with tempfile.TemporaryDirectory() as home:
        os.close(os.open(os.path.join(home, "seq"), os.O_CREAT | os.O_WRONLY))
        env = dict(os.environ, MBLAZE=home, LC_ALL="C.UTF-8")
        shown = subprocess.run(["mshow", "-q", "-h", "subject:from", os.path.abspath(path)], env=env,
                               capture_output=True, check=True).stdout.decode("utf-8")
        tree = subprocess.run(["mshow", "-t", os.path.abspath(path)], env=env,
                              capture_output=True, check=True).stdout.decode("utf-8")
    if "Subject: %s\n" % subject not in shown or "From: %s <" % from_name not in shown:
        fail("mshow shows %r" % shown)
    shown_names = re.findall(r'name="([^"]*)"', tree)
    continued = [b"name*0*=" in part.as_bytes() for part in message.walk()
                 if not part.is_multipart() and not part.get_content_type().startswith("text/")]
    expected = ["".join("_" if ord(c) > 127 else c for c in name) if cut else name
                for name, cut in zip(names, continued)]
    if shown_names != expected:
        fail("mshow names %r in %r" % (shown_names, tree))
    print("%d names" % len(names))


if __name__ == "__main__":
    main()
