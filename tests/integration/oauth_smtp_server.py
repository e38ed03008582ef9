"""An SMTP server on 127.0.0.1 that takes only OAuth 2.0 bearer tokens.

Usage: oauth_smtp_server.py PORT FOLDER CERT KEY TOKENS_FILE

STARTTLS with CERT and KEY; AUTH XOAUTH2 and OAUTHBEARER (and nothing else)
offered after TLS. A login succeeds only with a token that TOKENS_FILE lists
as current: lines "TOKEN EXPIRY USER" (EXPIRY in seconds since 1970), rewritten
by the test identity provider. A refused token gets the error challenge
(334 with base64 JSON) and, after the client's empty answer, 535. Messages are
stored as aiosmtpd_store.py stores them.
"""

import base64
import json
import os
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from aiosmtpd_store import StoreHandler, serve_until_signalled  # noqa: E402

ERROR_CHALLENGE = base64.b64encode(json.dumps(
    {"status": "401", "schemes": "bearer", "scope": "https://mail.test/SMTP.Send"}).encode()).decode()


class OAuthHandler(StoreHandler):
    def __init__(self, folder, tokens_file):
        super().__init__(folder)
        self.tokens_file = tokens_file
        self.logins = 0

    def current(self, token, user):
        try:
            with open(self.tokens_file) as tokens:
                for line in tokens:
                    parts = line.split()
                    if len(parts) == 3 and parts[0] == token and parts[2] == user and float(parts[1]) > time.time():
                        return True
        except FileNotFoundError:
            pass
        return False

    async def check(self, server, user, token):
        if user and token and self.current(token, user):
            self.logins += 1
            return AuthResult(success=True, auth_data=user)
        await server.push("334 " + ERROR_CHALLENGE)
        await server._reader.readline()
        return AuthResult(success=False, handled=False, message="535 5.7.8 Authentication unsuccessful, the token is not current")

    @staticmethod
    def initial(args):
        if len(args) != 2:
            return None
        try:
            return base64.b64decode(args[1], validate=True).decode()
        except (ValueError, UnicodeDecodeError):
            return None

    async def auth_XOAUTH2(self, server, args):
        text = self.initial(args) or ""
        fields = dict(part.split("=", 1) for part in text.split("\x01") if "=" in part)
        auth = fields.get("auth", "")
        token = auth[len("Bearer "):] if auth.startswith("Bearer ") else ""
        return await self.check(server, fields.get("user", ""), token)

    async def auth_OAUTHBEARER(self, server, args):
        text = self.initial(args) or ""
        header, _, rest = text.partition("\x01")
        user = ""
        for part in header.split(","):
            if part.startswith("a="):
                user = part[2:].replace("=2C", ",").replace("=3D", "=")
        fields = dict(part.split("=", 1) for part in rest.split("\x01") if "=" in part)
        auth = fields.get("auth", "")
        token = auth[len("Bearer "):] if auth.startswith("Bearer ") else ""
        return await self.check(server, user, token)


class OAuthController(Controller):
    def factory(self):
        # Microsoft's tokens run to thousands of characters.
        server = SMTP(self.handler, **self.SMTP_kwargs)
        server.command_size_limit = 16384
        return server


def main():
    port, folder, cert, key, tokens_file = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    handler = OAuthHandler(folder, tokens_file)
    serve_until_signalled(OAuthController(handler, hostname="127.0.0.1", port=port, tls_context=context,
                                          require_starttls=True, auth_required=True, auth_require_tls=True,
                                          auth_exclude_mechanism=["LOGIN", "PLAIN"]))


if __name__ == "__main__":
    main()
