"""A test OAuth 2.0 identity provider on 127.0.0.1 over HTTPS.

Usage: oauth_test_provider.py PORT CERT KEY TOKENS_FILE CLIENT_ID

Endpoints:
  GET  /authorize   the authorization-code flow with PKCE (S256 only): checks the
                    client, a loopback redirect_uri and the challenge, then
                    redirects to redirect_uri with the code and the state as given
  POST /token       authorization_code (the verifier checked), refresh_token (each
                    refresh token is used once: it is rotated, and a used or
                    revoked one gets invalid_grant) and the device code grant
  POST /device      device authorization: the first poll is answered slow_down,
                    then authorization_pending until /test/approve
The test drives it through:
  GET /test/approve?user_code=C   approves a device code (for the address in login_hint
                                  or "user" of the request, else ann@example.test)
  GET /test/revoke?user=U         revokes every refresh and access token of U
  GET /test/expire                drops every current access token
  GET /test/config?lifetime=N     the lifetime of access tokens from now on
  GET /test/stats                 counts and every token issued, as JSON
Current access tokens go to TOKENS_FILE ("TOKEN EXPIRY USER" per line) for the
bearer-token SMTP server.
"""

import base64
import hashlib
import json
import os
import secrets
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
STATE = {
    "codes": {},       # code -> dict(challenge, redirect_uri, user)
    "refresh": {},     # refresh token -> user (current ones only)
    "access": {},      # access token -> (expiry, user)
    "devices": {},     # device_code -> dict(user_code, user, approved, polls, interval, last_poll)
    "lifetime": 3600,
    "issued": [],      # every token handed out, for the test's search of files and output
    "stats": {"refreshes": 0, "code_exchanges": 0, "device_grants": 0, "slow_down_ignored": 0,
              "refused": 0, "pkce_checked": 0},
}
TOKENS_FILE = ""
CLIENT_ID = ""


def write_tokens():
    now = time.time()
    lines = ["%s %d %s\n" % (token, expiry, user) for token, (expiry, user) in STATE["access"].items()
             if expiry > now]
    temporary = TOKENS_FILE + ".tmp"
    with open(temporary, "w") as out:
        out.writelines(lines)
    os.replace(temporary, TOKENS_FILE)


def issue(user, with_refresh=True):
    access = "at-" + secrets.token_urlsafe(24)
    expiry = time.time() + STATE["lifetime"]
    STATE["access"][access] = (expiry, user)
    STATE["issued"].append(access)
    reply = {"access_token": access, "token_type": "Bearer", "expires_in": STATE["lifetime"],
             "scope": "https://mail.test/SMTP.Send offline_access"}
    if with_refresh:
        refresh = "rt-" + secrets.token_urlsafe(24)
        STATE["refresh"][refresh] = user
        STATE["issued"].append(refresh)
        reply["refresh_token"] = refresh
    write_tokens()
    return reply


def s256(verifier):
    return base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).decode().rstrip("=")


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=None):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def refuse(self, error, status=400, description=None):
        STATE["stats"]["refused"] += 1
        body = {"error": error}
        if description:
            body["error_description"] = description
        self.answer(status, body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        with LOCK:
            if url.path == "/authorize":
                return self.authorize(query)
            if url.path == "/test/approve":
                for device in STATE["devices"].values():
                    if device["user_code"] == query.get("user_code"):
                        device["approved"] = True
                        return self.answer(200, {"approved": True})
                return self.answer(404, {"approved": False})
            if url.path == "/test/revoke":
                user = query.get("user")
                STATE["refresh"] = {t: u for t, u in STATE["refresh"].items() if u != user}
                STATE["access"] = {t: v for t, v in STATE["access"].items() if v[1] != user}
                write_tokens()
                return self.answer(200, {"revoked": user})
            if url.path == "/test/expire":
                STATE["access"].clear()
                write_tokens()
                return self.answer(200, {})
            if url.path == "/test/config":
                STATE["lifetime"] = int(query.get("lifetime", "3600"))
                return self.answer(200, {"lifetime": STATE["lifetime"]})
            if url.path == "/test/stats":
                return self.answer(200, dict(STATE["stats"], issued=STATE["issued"]))
        self.answer(404, {"error": "not_found"})

    def authorize(self, query):
        redirect = query.get("redirect_uri", "")
        parts = urllib.parse.urlsplit(redirect)
        if query.get("client_id") != CLIENT_ID or query.get("response_type") != "code":
            return self.answer(400, {"error": "unauthorized_client"})
        # RFC 8252: a loopback redirect over http to an address, any port.
        if parts.scheme != "http" or parts.hostname != "127.0.0.1" or not parts.port:
            return self.answer(400, {"error": "invalid_request", "error_description": "redirect_uri"})
        if query.get("code_challenge_method") != "S256" or len(query.get("code_challenge", "")) != 43:
            return self.answer(400, {"error": "invalid_request", "error_description": "PKCE S256 required"})
        if not query.get("state"):
            return self.answer(400, {"error": "invalid_request", "error_description": "state required"})
        code = "code-" + secrets.token_urlsafe(16)
        STATE["codes"][code] = {"challenge": query["code_challenge"], "redirect_uri": redirect,
                                "user": query.get("login_hint", "ann@example.test")}
        location = redirect + "?" + urllib.parse.urlencode({"code": code, "state": query["state"]})
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))
        url = urllib.parse.urlsplit(self.path)
        with LOCK:
            if form.get("client_id") != CLIENT_ID:
                return self.refuse("invalid_client", 401)
            if url.path == "/device":
                device_code = "dc-" + secrets.token_urlsafe(16)
                user_code = "%04d-%04d" % (secrets.randbelow(10000), secrets.randbelow(10000))
                STATE["devices"][device_code] = {"user_code": user_code, "approved": False, "polls": 0,
                                                 "interval": 1, "last_poll": time.time(),
                                                 "user": "ann@example.test"}
                host, port = self.server.server_address[:2]
                return self.answer(200, {"device_code": device_code, "user_code": user_code,
                                         "verification_uri": "https://%s:%d/device-login" % (host, port),
                                         "expires_in": 120, "interval": 1})
            if url.path != "/token":
                return self.answer(404, {"error": "not_found"})
            grant_type = form.get("grant_type")
            if grant_type == "authorization_code":
                code = STATE["codes"].pop(form.get("code", ""), None)
                if not code or code["redirect_uri"] != form.get("redirect_uri"):
                    return self.refuse("invalid_grant")
                STATE["stats"]["pkce_checked"] += 1
                if s256(form.get("code_verifier", "")) != code["challenge"]:
                    return self.refuse("invalid_grant", description="PKCE verification failed")
                STATE["stats"]["code_exchanges"] += 1
                return self.answer(200, issue(code["user"]))
            if grant_type == "refresh_token":
                user = STATE["refresh"].pop(form.get("refresh_token", ""), None)
                if user is None:
                    return self.refuse("invalid_grant", description="The refresh token is not valid.")
                STATE["stats"]["refreshes"] += 1
                return self.answer(200, issue(user))
            if grant_type == "urn:ietf:params:oauth:grant-type:device_code":
                device = STATE["devices"].get(form.get("device_code", ""))
                if device is None:
                    return self.refuse("invalid_grant")
                now = time.time()
                early = now - device["last_poll"] < device["interval"] - 0.05
                device["polls"] += 1
                device["last_poll"] = now
                if early:
                    STATE["stats"]["slow_down_ignored"] += 1
                if device["polls"] == 1 or early:
                    device["interval"] += 5
                    return self.refuse("slow_down")
                if not device["approved"]:
                    return self.refuse("authorization_pending")
                del STATE["devices"][form["device_code"]]
                STATE["stats"]["device_grants"] += 1
                return self.answer(200, issue(device["user"]))
            return self.refuse("unsupported_grant_type")


def main():
    global TOKENS_FILE, CLIENT_ID
    port, cert, key, TOKENS_FILE, CLIENT_ID = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
    write_tokens()
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
