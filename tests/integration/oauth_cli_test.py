"""quillpost-cli with OAuth 2.0 against servers of the test's own on loopback.

Usage: oauth_cli_test.py QUILLPOST_CLI

Makes a test CA with the openssl command, starts the test identity provider
(oauth_test_provider.py, HTTPS) and the bearer-token SMTP server
(oauth_smtp_server.py, STARTTLS), and stops them whatever happens. Covers
sign-in on another device and through a browser (a test browser that follows
the provider's redirect), sends with the stored grant, its renewal and its
revocation, and the failures of a sign-in. No token ever appears in any output
or file in the clear.
"""

import os
import re
import shutil
import signal
import ssl
import urllib.error
import urllib.request
import subprocess
import sys
import tempfile
import time
import urllib.parse

from loopback import free_port
from oauth_servers import CLIENT_ID, Servers, envelopes

HERE = os.path.dirname(os.path.abspath(__file__))
CLI = os.path.abspath(sys.argv[1])
USER = "ann@example.test"
failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text, file=sys.stderr)


def run(command, args, work, **kwargs):
    env = dict(os.environ, TMPDIR=os.path.join(work, "tmp"), XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_DATA_HOME=os.path.join(work, "data"))
    # The grant's key lives in a key file of the test's own, never in the desktop's keyring.
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("QUILLPOST_PASSWORD", None)
    return subprocess.run([CLI, command] + args, env=env, capture_output=True, timeout=120,
                          start_new_session=True, **kwargs)


def no_token_in(texts, tokens, where):
    for token in tokens:
        for text in texts:
            check(token.encode() not in text, "the token %s... shows in %s" % (token[:6], where))


def test_token_command(work, smtp_port, ca, tokens_file, source, messages):
    token = "tok-cmd-" + os.urandom(8).hex()
    with open(tokens_file, "w") as out:
        out.write("%s %d %s\n" % (token, time.time() + 600, USER))
    token_file = os.path.join(work, "token.txt")
    with open(token_file, "w") as out:
        out.write(token + "\n")
    base = ["--server", "127.0.0.1", "--port", str(smtp_port), "--ca-file", ca, "--auth-name", USER,
            "--timeout", "10"]
    send = ["--text", "--source", source, "--from", USER, "--to", "one@x.test, two@x.test", "--pause", "0"]

    result = run("send", send + base + ["--starttls", "--token-command", "cat " + token_file], work)
    check(result.returncode == 0, "send --token-command: exit %d\n%s" % (result.returncode, result.stdout[-800:]))
    check(envelopes(messages) == [[USER, "one@x.test", "two@x.test"]], "--token-command send not received")
    check(b"<<< AUTH XOAUTH2 ********" in result.stdout or b"<<< AUTH OAUTHBEARER ********" in result.stdout,
          "the masked AUTH line is not in the log")
    no_token_in([result.stdout, result.stderr], [token], "the send's output")

    # A token the server does not take: the decoded error challenge and the refusal, exit 1.
    result = run("test-server", base + ["--starttls", "--token-command", "echo tok-stale"], work)
    check(result.returncode == 1, "test-server with a stale token: exit %d" % result.returncode)
    check(b"Login failed: 535 5.7.8 Authentication unsuccessful, the token is not current (status 401, "
          b"schemes bearer, scope https://mail.test/SMTP.Send)" in result.stdout,
          "no refusal with the server's reason:\n%s" % result.stdout[-600:].decode(errors="replace"))

    cases = [
        (base[:4] + base[6:] + ["--token-command", "cat " + token_file], "--token-command needs --ssl or --starttls"),
        (["--server", "127.0.0.1", "--starttls", "--token-command", "cat x"], "--token-command needs --auth-name"),
        (base + ["--starttls", "--token-command", "cat x", "--password-file", token_file], "exclude each other"),
    ]
    for args, expected in cases:
        result = run("test-server", args, work, stdin=subprocess.DEVNULL)
        check(result.returncode == 2, "%s: exit %d, expected 2" % (expected, result.returncode))
        check(expected.encode() in result.stderr, "no '%s' in %r" % (expected, result.stderr[:200]))



class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


def start_cli(command, args, work):
    env = dict(os.environ, TMPDIR=os.path.join(work, "tmp"), XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_DATA_HOME=os.path.join(work, "data"))
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return subprocess.Popen([CLI, command] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)


def read_until(process, pattern, seen):
    """The first match of pattern in the process's output lines; seen collects every line."""
    for line in iter(process.stdout.readline, b""):
        seen.append(line)
        match = re.search(pattern, line)
        if match:
            return match
    return None


def finish(process, seen):
    out, err = process.communicate(timeout=60)
    seen.append(out)
    seen.append(err)
    return process.returncode, b"".join(seen[:-1]) + out, err


def sign_in_device(work, provider, ca, seen_everywhere):
    seen = []
    process = start_cli("sign-in", provider.endpoints() + ["--user", USER, "--device", "--ca-file", ca], work)
    match = read_until(process, rb"open (https://\S+) on any device and enter the code (\S+)", seen)
    check(match is not None, "sign-in --device printed no address and code")
    if match:
        check(match.group(1).decode().startswith(provider.base), "the device address is not the provider's")
        check(provider.get("/test/approve?user_code=" + match.group(2).decode())["approved"], "approval failed")
    code, out, err = finish(process, seen)
    seen_everywhere.extend([out, err])
    check(code == 0, "sign-in --device: exit %d\n%s%s" % (code, out.decode(), err.decode()))
    check(("Signed in as %s" % USER).encode() in out, "sign-in --device did not report the address")


def follow_with_test_browser(url, ca, change_state=None, first_favicon=False):
    """Fetches the sign-in page as a browser would, then goes back to the loopback redirect."""
    opener = urllib.request.build_opener(NoRedirect, urllib.request.HTTPSHandler(
        context=ssl.create_default_context(cafile=ca)))
    try:
        opener.open(url, timeout=10)
        return None, "no redirect"
    except urllib.error.HTTPError as redirect:
        location = redirect.headers.get("Location")
    if change_state:
        location = change_state(location)
    back = urllib.parse.urlsplit(location)
    if first_favicon:
        try:
            urllib.request.urlopen("http://127.0.0.1:%d/favicon.ico" % back.port, timeout=10)
        except urllib.error.HTTPError as missing:
            check(missing.code == 404, "the favicon request got %d" % missing.code)
    with urllib.request.urlopen(location, timeout=10) as page:
        return page.status, page.read().decode()


def test_sign_in_and_sends(work, provider, ca, smtp_port, source, messages):
    seen = []
    provider.get("/test/config?lifetime=3600")
    sign_in_device(work, provider, ca, seen)
    stats = provider.get("/test/stats")
    check(stats["device_grants"] == 1, "the device grant was not taken: %r" % stats)
    check(stats["slow_down_ignored"] == 0, "the polls did not slow down as asked")

    recipients = ", ".join("r%03d@x.test" % i for i in range(1, 251))
    server = ["--server", "127.0.0.1", "--port", str(smtp_port), "--starttls", "--ca-file", ca,
              "--auth-name", USER, "--oauth", "--timeout", "10"]
    message = ["--source", source, "--subject", "OAuth", "--from", USER, "--to", "list@x.test", "--pause", "0"]
    send = message + ["--bcc", recipients] + server
    result = run("send", send, work)
    seen += [result.stdout, result.stderr]
    check(result.returncode == 0, "send --oauth: exit %d\n%s" % (result.returncode, result.stderr.decode()))
    delivered = envelopes(messages)
    check(sum(len(envelope) - 1 for envelope in delivered) == 251, "not all 251 recipients were delivered")
    check(len(delivered) == 3, "251 recipients in %d messages, expected 3" % len(delivered))
    check(provider.get("/test/stats")["refreshes"] == 0, "a fresh token was renewed")

    # The server no longer takes the token the program holds: the 535 renews it once, unasked.
    # The new token lasts 30 s, less than the program's margin.
    provider.get("/test/config?lifetime=30")
    provider.get("/test/expire")
    result = run("send", message + server, work)
    seen += [result.stdout, result.stderr]
    check(result.returncode == 0, "send after the token was refused: exit %d\n%s" % (result.returncode,
                                                                                    result.stdout[-600:].decode()))
    check(b">>> 535 " in result.stdout, "the server's refusal is not in the log")
    check(provider.get("/test/stats")["refreshes"] == 1, "the refused token was not renewed exactly once")
    envelopes(messages)

    # A token about to run out is renewed before the server sees it.
    result = run("test-server", server, work)
    seen += [result.stdout, result.stderr]
    check(result.returncode == 0, "test-server --oauth: exit %d\n%s" % (result.returncode, result.stdout.decode()))
    check(b">>> 535 " not in result.stdout, "the token was not renewed before it was used")
    check(provider.get("/test/stats")["refreshes"] == 2, "the ending token was not renewed")

    # A revoked grant: the text that asks for a new sign-in, exit 3, nothing sent.
    provider.get("/test/revoke?user=" + USER)
    result = run("send", send, work)
    seen += [result.stdout, result.stderr]
    check(result.returncode == 3, "send with a revoked grant: exit %d" % result.returncode)
    check(("the sign-in for %s is no longer accepted by Custom provider (invalid_grant): sign in again."
           % USER).encode() in result.stderr, "no sign-in-again text: %r" % result.stderr)
    check(envelopes(messages) == [], "a message went out with a revoked grant")

    # Revoked while the program still holds an unexpired token: the session's 535, then the same.
    provider.get("/test/config?lifetime=3600")
    sign_in_device(work, provider, ca, seen)
    provider.get("/test/revoke?user=" + USER)
    result = run("test-server", server, work)
    seen += [result.stdout, result.stderr]
    check(result.returncode == 3, "test-server with a grant revoked mid-way: exit %d" % result.returncode)
    check(b"(invalid_grant): sign in again." in result.stdout, "no sign-in-again verdict")

    issued = provider.get("/test/stats")["issued"]
    check(len(issued) >= 6, "fewer tokens issued than expected")
    no_token_in(seen, issued, "the command line's output")
    for folder in ("config", "data", "tmp"):
        for top, _, names in os.walk(os.path.join(work, folder)):
            for name in names:
                with open(os.path.join(top, name), "rb") as stored:
                    no_token_in([stored.read()], issued, os.path.join(top, name))
    with open(os.path.join(work, "config", "Quillpost", "settings.reg"), "rb") as settings:
        check(b"\\OAuth\\ann@example.test]" in settings.read(), "the grant is not in the settings")


def test_browser_sign_in(work, provider, ca):
    cases = [
        ("the redirect with its state", None, True, 0, b"Signed in as"),
        ("a wrong state", lambda url: re.sub(r"state=[^&]+", "state=forged", url), False, 1,
         b"wrong state"),
        ("the provider's refusal", lambda url: re.sub(r"code=[^&]+", "error=access_denied", url), False, 1,
         b"did not sign you in (access_denied)"),
    ]
    for name, change, favicon, expected_exit, expected_text in cases:
        seen = []
        process = start_cli("sign-in", provider.endpoints() + ["--user", USER, "--ca-file", ca], work)
        match = read_until(process, rb"^(https://\S+/authorize\?\S+)$", seen)
        check(match is not None, "%s: no sign-in address printed" % name)
        if not match:
            process.kill()
            continue
        url = match.group(1).decode()
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(url).query))
        check(query.get("code_challenge_method") == "S256" and len(query.get("code_challenge", "")) == 43,
              "%s: no S256 challenge" % name)
        check(re.fullmatch(r"http://127\.0\.0\.1:\d+/", query.get("redirect_uri", "")) is not None,
              "%s: the redirect is not a loopback address" % name)
        status, page = follow_with_test_browser(url, ca, change, favicon)
        check(status == 200 and "Quillpost" in page, "%s: the browser's page: %s %s" % (name, status, page))
        code, out, err = finish(process, seen)
        check(code == expected_exit, "%s: exit %d, expected %d" % (name, code, expected_exit))
        check(expected_text in out + err, "%s: no %r in %r" % (name, expected_text, out + err))

    # The user gives up (closes the browser) and cancels with Ctrl+C.
    seen = []
    process = start_cli("sign-in", provider.endpoints() + ["--user", USER, "--ca-file", ca], work)
    check(read_until(process, rb"^https://", seen) is not None, "cancel: no sign-in address printed")
    process.send_signal(signal.SIGINT)
    code, out, err = finish(process, seen)
    check(code == 1 and b"the sign-in was cancelled." in err, "cancel: exit %d, %r" % (code, err))


def test_unreachable_provider(work, ca):
    closed = free_port()
    endpoints = ["--provider", "custom", "--client-id", CLIENT_ID, "--token-url",
                 "https://127.0.0.1:%d/token" % closed, "--device-url", "https://127.0.0.1:%d/device" % closed]
    cases = [
        (endpoints + ["--device"], 1, b"Sign-in failed: the identity provider 127.0.0.1:%d could not be reached"
         % closed),
        (["--provider", "custom", "--client-id", CLIENT_ID, "--token-url", "http://127.0.0.1:1/token",
          "--device-url", "http://127.0.0.1:1/device", "--device"], 1, b"does not start with https://"),
        (["--provider", "microsoft"], 2, b"--client-id is required"),
        (["--provider", "custom", "--client-id", "x"], 2, b"--provider custom needs --token-url"),
    ]
    for args, expected_exit, expected in cases:
        result = run("sign-in", args + ["--user", USER, "--ca-file", ca], work, stdin=subprocess.DEVNULL)
        check(result.returncode == expected_exit, "%s: exit %d" % (expected, result.returncode))
        check(expected in result.stderr, "no %r in %r" % (expected, result.stderr))


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="quillpost-oauth-")
    servers = None
    try:
        os.makedirs(os.path.join(work, "tmp"))
        source = os.path.join(work, "body.txt")
        with open(source, "w") as out:
            out.write("Hello,\n\nthis is a test.\n")
        servers = Servers(work)
        test_token_command(work, servers.smtp_port, servers.ca, servers.tokens_file, source, servers.messages)
        page = os.path.join(work, "page.html")
        with open(page, "w") as out:
            out.write('<html><body><p>Hello</p><img src="dot.gif"></body></html>\n')
        with open(os.path.join(work, "dot.gif"), "wb") as out:
            out.write(b"GIF89a\x01\x00\x01\x00\x00\x00\x00;")
        test_sign_in_and_sends(work, servers.provider, servers.ca, servers.smtp_port, page, servers.messages)
        test_browser_sign_in(work, servers.provider, servers.ca)
        test_unreachable_provider(work, servers.ca)
    finally:
        if servers:
            servers.stop()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
