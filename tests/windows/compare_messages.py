"""Compares two message files as written on two systems.

Usage: compare_messages.py EXPECTED ACTUAL

Both must use CR LF alone as line end, and be the same byte for byte once
what differs from one writing to the next is taken out: the Date and
Message-ID values, and the boundaries and content ids, numbered in order of
appearance (also inside the HTML part, which is decoded from base64 for
that, and in check_delivery's part-by-part view).
"""

import base64
import difflib
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "integration"))
from check_delivery import comparable  # noqa: E402

HTML_PART = re.compile(rb"(Content-Type: text/html;\r\n(?:\t[^\r\n]*\r\n)*Content-Transfer-Encoding: base64\r\n\r\n)"
                       rb"([A-Za-z0-9+/=\r\n]*?)(\r\n\r\n|\r\n--)")


def numbered(data):
    text = HTML_PART.sub(lambda m: m.group(1) + base64.b64decode(m.group(2)) + m.group(3), data)
    text = re.sub(rb"(?m)^Date: [^\r]*", b"Date: (date)", text)
    text = re.sub(rb"(?m)^Message-ID: [^\r]*", b"Message-ID: (message id)", text)
    for pattern in (rb"----=_NextPart_[0-9A-F_]+", rb"[0-9]+\$[0-9]+@[A-Za-z0-9.-]+"):
        seen = {}
        text = re.sub(pattern, lambda m: seen.setdefault(m.group(0), b"(%d)" % (len(seen) + 1)), text)
    return text


def main():
    with open(sys.argv[1], "rb") as expected_file, open(sys.argv[2], "rb") as actual_file:
        expected, actual = expected_file.read(), actual_file.read()
    problems = []
    for name, data in (("expected", expected), ("actual", actual)):
        if re.search(rb"\r(?!\n)|(?<!\r)\n", data):
            problems.append("the %s message has a line end other than CR LF" % name)
        if not HTML_PART.search(data):
            problems.append("the %s message has no base64 HTML part" % name)
    if comparable(expected) != comparable(actual):
        diff = difflib.unified_diff(comparable(expected).splitlines(), comparable(actual).splitlines(), lineterm="")
        problems.append("the parts differ:\n" + "\n".join(list(diff)[:40]))
    elif numbered(expected) != numbered(actual):
        diff = difflib.unified_diff(numbered(expected).decode("latin-1").splitlines(),
                                    numbered(actual).decode("latin-1").splitlines(), lineterm="")
        problems.append("the bytes differ:\n" + "\n".join(list(diff)[:40]))
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
