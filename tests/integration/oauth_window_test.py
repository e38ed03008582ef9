"""The window signs in with OAuth 2.0 and sends with the token.

Usage: oauth_window_test.py WINDOW_OAUTH_TEST

Starts the test identity provider and the bearer-token SMTP server, runs the
window test under a virtual display (with the test CA as the only trusted
root and settings of its own), then checks what the server received and that
no token was stored in the clear.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

from oauth_servers import CLIENT_ID, Servers, envelopes

USER = "ann@example.test"


def main():
    window_test = os.path.abspath(sys.argv[1])
    if not shutil.which("xvfb-run"):
        print("skipped: no xvfb-run")
        sys.exit(77)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="quillpost-oauth-window-")
    servers = None
    failures = []
    try:
        for folder in ("tmp", "home", "config", "data"):
            os.makedirs(os.path.join(work, folder))
        servers = Servers(work)
        page = os.path.join(work, "page.html")
        with open(page, "w") as out:
            out.write('<html><body><p>Signed in</p><img src="dot.gif"></body></html>\n')
        with open(os.path.join(work, "dot.gif"), "wb") as out:
            out.write(b"GIF89a\x01\x00\x01\x00\x00\x00\x00;")
        env = dict(os.environ, HOME=os.path.join(work, "home"), TMPDIR=os.path.join(work, "tmp"),
                   XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_DATA_HOME=os.path.join(work, "data"),
                   SSL_CERT_FILE=servers.ca, QUILLPOST_E2E_PORT=str(servers.smtp_port),
                   QUILLPOST_E2E_PROVIDER=servers.provider.base, QUILLPOST_E2E_CLIENT_ID=CLIENT_ID,
                   QUILLPOST_E2E_USER=USER, QUILLPOST_E2E_PAGE=page)
        result = subprocess.run(["dbus-run-session", "--", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
                                 window_test], env=env, capture_output=True, timeout=150)
        output = (result.stdout + result.stderr).decode(errors="replace")
        if result.returncode != 0 or "[  PASSED  ] 1 test" not in output:
            failures.append("the window test failed:\n" + output[-3000:])
        delivered = envelopes(servers.messages)
        if delivered != [[USER.lower(), "one@x.test", "two@x.test"]] and delivered != [[USER, "one@x.test",
                                                                                      "two@x.test"]]:
            failures.append("the server received %r" % delivered)
        issued = servers.provider.get("/test/stats")["issued"]
        if not issued:
            failures.append("no token was issued")
        for folder in ("config", "data", "home", "tmp"):
            for top, _, names in os.walk(os.path.join(work, folder)):
                for name in names:
                    path = os.path.join(top, name)
                    if os.path.islink(path) or not os.path.isfile(path):
                        continue
                    with open(path, "rb") as stored:
                        data = stored.read()
                    for token in issued:
                        if token.encode() in data:
                            failures.append("a token is stored in the clear in " + path)
        for token in issued:
            if token.encode() in result.stdout + result.stderr:
                failures.append("a token is in the window test's output")
    finally:
        if servers:
            servers.stop()
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("ok: signed in through the browser and sent with the token")


if __name__ == "__main__":
    main()
