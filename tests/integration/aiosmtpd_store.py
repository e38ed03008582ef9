"""A plain SMTP server on 127.0.0.1 that stores every envelope it receives.

Usage: aiosmtpd_store.py PORT FOLDER [USER:PASSWORD]

With USER:PASSWORD the server requires AUTH (in the clear, for tests) and
accepts only that login.

Each message is written as FOLDER/NNNN.eml (envelope.original_content, the
bytes as sent after dot-unstuffing) beside NNNN.rcpt (the envelope sender on
the first line, then one recipient per line). The .rcpt file is written last,
so its presence means the message is complete.
"""

import asyncio
import os
import signal
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class StoreHandler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "%04d" % self.count)
        with open(base + ".eml", "wb") as out:
            out.write(envelope.original_content)
        with open(base + ".rcpt.tmp", "w") as out:
            out.write(envelope.mail_from + "\n")
            for rcpt in envelope.rcpt_tos:
                out.write(rcpt + "\n")
        os.rename(base + ".rcpt.tmp", base + ".rcpt")
        return "250 Message accepted for delivery"


def serve_until_signalled(controller):
    """Runs the server until SIGTERM or SIGINT."""
    controller.start()
    stop = asyncio.Event()
    loop = asyncio.new_event_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    loop.run_until_complete(stop.wait())
    controller.stop()


def main():
    port = int(sys.argv[1])
    folder = sys.argv[2]
    options = {}
    if len(sys.argv) > 3:
        user, password = sys.argv[3].split(":", 1)

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = isinstance(auth_data, LoginPassword) and auth_data.login == user.encode() \
                and auth_data.password == password.encode()
            return AuthResult(success=ok)

        options = dict(authenticator=authenticator, auth_require_tls=False, auth_required=True)
    serve_until_signalled(Controller(StoreHandler(folder), hostname="127.0.0.1", port=port, **options))


if __name__ == "__main__":
    main()
