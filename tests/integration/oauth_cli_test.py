"""quillpost-cli with OAuth 2.0 against servers of the test's own on loopback.

Usage: oauth_cli_test.py QUILLPOST_CLI

Makes a test CA with the openssl command, starts the bearer-token SMTP server
(oauth_smtp_server.py, STARTTLS) and stops it whatever happens. Tokens never
appear in any output.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from loopback import free_port, wait_for_port

HERE = os.path.dirname(os.path.abspath(__file__))
CLI = os.path.abspath(sys.argv[1])
USER = "ann@example.test"
failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text, file=sys.stderr)


def make_certificates(work):
    ca_key, ca, key, csr, cert = (os.path.join(work, name) for name in ("ca.key", "ca.pem", "server.key",
                                                                        "server.csr", "server.pem"))
    extensions = os.path.join(work, "san.cnf")
    with open(extensions, "w") as out:
        out.write("subjectAltName=IP:127.0.0.1\n")
    quiet = dict(check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=Quillpost OAuth Test CA", "-keyout", ca_key, "-out", ca], **quiet)
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", key,
                    "-out", csr], **quiet)
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
                    "-days", "2", "-extfile", extensions, "-out", cert], **quiet)
    return ca, cert, key


def run(command, args, work, **kwargs):
    env = dict(os.environ, TMPDIR=os.path.join(work, "tmp"), XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_DATA_HOME=os.path.join(work, "data"))
    # The grant's key lives in a key file of the test's own, never in the desktop's keyring.
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    env.pop("QUILLPOST_PASSWORD", None)
    return subprocess.run([CLI, command] + args, env=env, capture_output=True, timeout=120,
                          start_new_session=True, **kwargs)


def envelopes(folder):
    names = sorted(name for name in os.listdir(folder) if name.endswith(".rcpt"))
    result = []
    for name in names:
        with open(os.path.join(folder, name)) as lines:
            result.append([line.rstrip("\n") for line in lines])
        os.unlink(os.path.join(folder, name))
    return result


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


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="quillpost-oauth-")
    servers = []
    try:
        os.makedirs(os.path.join(work, "tmp"))
        messages = os.path.join(work, "messages")
        os.makedirs(messages)
        source = os.path.join(work, "body.txt")
        with open(source, "w") as out:
            out.write("Hello,\n\nthis is a test.\n")
        ca, cert, key = make_certificates(work)
        tokens_file = os.path.join(work, "current-tokens")
        smtp_port = free_port()
        servers.append(subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "oauth_smtp_server.py"),
                                         str(smtp_port), messages, cert, key, tokens_file],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for_port(smtp_port, "the OAuth SMTP server")
        test_token_command(work, smtp_port, ca, tokens_file, source, messages)
    finally:
        for server in servers:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
