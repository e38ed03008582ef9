"""The peer a script would be: Python's smtplib sends one message file to a
list of recipients in transactions of 95, each over a connection of its own
(one SSL context for all of them), as quillpost-cli send does.

Usage: smtplib_send.py HOST PORT plain|ssl MESSAGE RECIPIENTS_FILE [--ca-file FILE] [--login USER PASSWORD]
"""

import smtplib
import ssl
import sys


def main():
    host, port, security, message_file, recipients_file = sys.argv[1:6]
    options = sys.argv[6:]
    ca_file = options[options.index("--ca-file") + 1] if "--ca-file" in options else None
    login = options[options.index("--login") + 1:options.index("--login") + 3] if "--login" in options else None
    with open(message_file, "rb") as source:
        message = source.read()
    with open(recipients_file) as lines:
        recipients = [line.strip() for line in lines if line.strip()]
    context = ssl.create_default_context(cafile=ca_file) if security == "ssl" else None
    for first in range(0, len(recipients), 95):
        if context:
            server = smtplib.SMTP_SSL(host, int(port), context=context)
        else:
            server = smtplib.SMTP(host, int(port))
        if login:
            server.login(*login)
        refused = server.sendmail("bench@quillpost.test", recipients[first:first + 95], message)
        if refused:
            sys.exit("refused: %s" % refused)
        server.quit()


if __name__ == "__main__":
    main()
