"""Reads a message with a text alternative with Python's email package and with
mblaze's mshow, as the body each shows.

Usage: check_alternative.py MESSAGE TREE TEXT [HTML_TEXT]

TREE is the content types of the message's parts in walking order, joined by
","; TEXT is the plain-text body expected. Python's email must find TEXT as the
plain body and the HTML part as the preferred one; mshow, which shows the
plain rendering of an alternative, must show TEXT. The HTML part, decoded with
the charset it declares, must hold HTML_TEXT when given. Exits 1 with what is
wrong.
"""

import email
import email.policy
import os
import subprocess
import sys
import tempfile


def fail(text):
    print(text)
    sys.exit(1)


def main():
    path, tree, text = sys.argv[1:4]
    html_text = sys.argv[4] if len(sys.argv) > 4 else None
    with open(path, "rb") as f:
        message = email.message_from_bytes(f.read(), policy=email.policy.default)
    if message.defects:
        fail("defects %r" % message.defects)
    walked = ",".join(part.get_content_type() for part in message.walk())
    if walked != tree:
        fail("tree %s" % walked)
    plain = message.get_body(preferencelist=("plain",))
    if plain.get_content() != text.replace("\n", "\r\n"):
        fail("plain body %r" % plain.get_content())
    html = message.get_body(preferencelist=("html", "plain"))
    if html.get_content_type() != "text/html":
        fail("the HTML part is not the preferred body")
    if html_text is not None and html_text not in html.get_content():
        fail("HTML part %r" % html.get_content())
    with tempfile.TemporaryDirectory() as home:
        os.close(os.open(os.path.join(home, "seq"), os.O_CREAT | os.O_WRONLY))
        env = dict(os.environ, MBLAZE=home, LC_ALL="C.UTF-8")
        shown = subprocess.run(["mshow", "-n", os.path.abspath(path)], env=env, capture_output=True,
                               check=True).stdout.decode("utf-8").replace("\r", "")
    if text not in shown:
        fail("mshow shows %r" % shown)
    print("ok")


if __name__ == "__main__":
    main()
