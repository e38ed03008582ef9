"""Reads an HTML message with Python's email package and checks its tree.

Usage: check_html_message.py MESSAGE PAGE_FOLDER ATTACHMENT REMOTE_URL REPEATED_NAME

The message must be multipart/mixed holding a multipart/related body (the
text/html part first, then one part per embedded file) and then the one
attachment. Every cid: in the page must answer a Content-ID, every embedded
part must be referenced, every decoded part must equal its file, the remote
address must stay, and the file named REPEATED_NAME must be referenced three
times by the same content id. Prints what is wrong and exits 1, else exits 0.
"""

import email
import email.policy
import os
import re
import sys


def fail(text):
    print(text)
    sys.exit(1)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    message_path, folder, attachment_path, remote_url, repeated_name = sys.argv[1:6]
    message = email.message_from_bytes(read(message_path), policy=email.policy.default)
    if message.defects:
        fail("message defects: %r" % message.defects)
    if message.get_content_type() != "multipart/mixed":
        fail("top is %s" % message.get_content_type())
    top = list(message.iter_parts())
    if len(top) != 2:
        fail("mixed body has %d parts" % len(top))
    related, attachment = top
    if related.get_content_type() != "multipart/related":
        fail("first part is %s" % related.get_content_type())

    parts = list(related.iter_parts())
    html = parts[0]
    if html.get_content_type() != "text/html":
        fail("related body starts with %s" % html.get_content_type())
    page = html.get_payload(decode=True).decode(html.get_content_charset() or "ascii")

    by_id = {}
    for part in parts[1:]:
        if part.defects:
            fail("part defects: %r" % part.defects)
        content_id = part["Content-ID"]
        if not content_id or not (content_id.startswith("<") and content_id.endswith(">")):
            fail("related part without a bracketed Content-ID: %r" % content_id)
        name = part.get_param("name")
        expected = read(os.path.join(folder, name))
        if part.get_payload(decode=True) != expected:
            fail("part %s differs from its file" % name)
        by_id[content_id[1:-1]] = name

    referenced = re.findall(r"cid:([^\"' >]+)", page)
    for content_id in referenced:
        if content_id not in by_id:
            fail("cid:%s answers no Content-ID" % content_id)
    if set(referenced) != set(by_id):
        fail("parts that the page never names: %r" % (set(by_id) - set(referenced)))
    repeated = [c for c in referenced if by_id[c] == repeated_name]
    if len(repeated) != 3 or len(set(repeated)) != 1:
        fail("%s referenced as %r" % (repeated_name, repeated))
    if remote_url not in page:
        fail("remote address %s was changed" % remote_url)

    if attachment.get_content_disposition() != "attachment":
        fail("last part is not an attachment")
    if attachment.get_filename() != os.path.basename(attachment_path):
        fail("attachment named %r" % attachment.get_filename())
    if attachment.get_payload(decode=True) != read(attachment_path):
        fail("attachment differs from its file")
    print("%d embedded parts, %d references" % (len(by_id), len(referenced)))


if __name__ == "__main__":
    main()
