"""quillpost-cli send as a user runs it: usage errors, the password sources,
Ctrl+C, and addresses that must never reach the server.

Usage: cli_send_test.py QUILLPOST_CLI

Runs aiosmtpd (with AUTH) and a silent listener on 127.0.0.1 and stops
them whatever happens.
"""

import os
import pty
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from loopback import free_port, wait_for_port

HERE = os.path.dirname(os.path.abspath(__file__))
CLI = os.path.abspath(sys.argv[1])
PASSWORD = "s3cret-Word"
failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text, file=sys.stderr)


def run(args, work, env_extra=None, **kwargs):
    env = dict(os.environ, TMPDIR=os.path.join(work, "tmp"))
    env.pop("QUILLPOST_PASSWORD", None)
    env.update(env_extra or {})
    return subprocess.run([CLI, "send"] + args, env=env, capture_output=True, timeout=60,
                          start_new_session=True, **kwargs)


def leftover_files(work):
    return os.listdir(os.path.join(work, "tmp"))


def test_usage_errors(work, source):
    base = ["--source", source, "--from", "me@x.test", "--to", "you@x.test", "--server", "127.0.0.1"]
    cases = [
        ([], "--source is required"),
        (base + ["--password", "pw"], "never taken from the command line"),
        (base + ["--password=pw"], "never taken from the command line"),
        (base + ["--port", "0"], "--port"),
        (base + ["--port", "65536"], "--port"),
        (base + ["--port", "25x"], "--port"),
        (base + ["--timeout", "0"], "--timeout"),
        (base + ["--pause", "-1"], "--pause"),
        (base + ["--skip-sent"], "--skip-sent needs --sent-file"),
        (base + ["--server", "other"], "given twice"),
        (base + ["--ca-file", "/nonexistent/ca.pem", "--ssl"], "--ca-file"),
        (base + ["--ssl", "--starttls"], "--ssl and --starttls exclude each other"),
        (base + ["--ca-file", os.path.abspath(__file__)], "--ca-file needs --ssl or --starttls"),
        (base + ["--frobnicate"], "unknown option"),
        (["--source", source, "--from", "<>", "--to", "you@x.test", "--server", "h"], "--from holds no address"),
        (["--source", source, "--from", "me@x.test", "--to", ", ;", "--server", "h"], "hold no address"),
        (base + ["--recipients-file", "/nonexistent/list.csv"], 'Failed to open file "/nonexistent/list.csv".'),
        # No password source and no terminal to ask on.
        (base + ["--auth-name", "sender"], "no password"),
    ]
    for args, expected in cases:
        result = run(args, work, stdin=subprocess.DEVNULL)
        check(result.returncode == 2, "%s: exit %d, expected 2" % (args[-2:], result.returncode))
        check(expected.encode() in result.stderr, "%s: no '%s' in %r" % (args[-2:], expected, result.stderr[:200]))
    check(not leftover_files(work), "a usage error left a temporary file")

    help_text = subprocess.run([CLI, "send", "--help"], capture_output=True).stdout.decode()
    usage = help_text.split("\n\n")[0]
    for option in sorted(set(re.findall(r"--[a-z-]+", usage))):
        check(re.search(r"^\s+%s\b" % re.escape(option), help_text, re.M) is not None,
              "--help does not describe %s" % option)


def start_aiosmtpd(work, port):
    folder = os.path.join(work, "messages")
    os.makedirs(folder, exist_ok=True)
    server = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "aiosmtpd_store.py"), str(port), folder,
                               "sender:" + PASSWORD], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for_port(port)
    return server


def envelopes(work):
    folder = os.path.join(work, "messages")
    names = sorted(name for name in os.listdir(folder) if name.endswith(".rcpt"))
    result = []
    for name in names:
        with open(os.path.join(folder, name)) as lines:
            result.append([line.rstrip("\n") for line in lines])
    for name in names:
        os.unlink(os.path.join(folder, name))
    return result


def test_password_and_unsafe_addresses(work, source, port):
    args = ["--text", "--source", source, "--from", "Me <Me@Example.test>", "--server", "127.0.0.1",
            "--port", str(port), "--pause", "0", "--auth-name", "sender", "--sent-file", os.path.join(work, "sent")]
    # From the environment; a recipient with a line break inside is reported and never named.
    result = run(args + ["--to", "ok@x.test, bad\r\nRSET\r\nMAIL FROM:x@x.test"], work,
                 {"QUILLPOST_PASSWORD": PASSWORD})
    # The unsafe address got nothing, so the send does not end as a success for everyone.
    check(result.returncode != 0, "send with an unusable address: exit 0\n%s" % result.stdout)
    check(envelopes(work) == [["me@example.test", "ok@x.test"]], "the server was not sent exactly ok@x.test")
    check(b'--- Invalid email address "bad' in result.stdout, "the unsafe address was not reported")
    check(PASSWORD.encode() not in result.stdout + result.stderr, "the password was printed")
    with open(os.path.join(work, "sent"), "rb") as sent:
        check(sent.read() == b"ok@x.test\r\n", "the sent-addresses file holds more than ok@x.test")

    # From a file: its first line.
    password_file = os.path.join(work, "password")
    with open(password_file, "w") as out:
        out.write(PASSWORD + "\nsecond line\n")
    result = run(args + ["--to", "file@x.test", "--password-file", password_file], work)
    check(result.returncode == 0, "send with --password-file: exit %d\n%s" % (result.returncode, result.stdout))
    check(envelopes(work) == [["me@example.test", "file@x.test"]], "--password-file send not received")

    # Asked for on the terminal, without echo.
    pid, terminal = pty.fork()
    if pid == 0:
        os.environ.pop("QUILLPOST_PASSWORD", None)
        os.environ["TMPDIR"] = os.path.join(work, "tmp")
        os.execv(CLI, [CLI, "send"] + args + ["--to", "prompt@x.test"])
    output = b""
    answered = False
    while True:
        try:
            chunk = os.read(terminal, 4096)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
        if not answered and b"Password for sender: " in output:
            os.write(terminal, (PASSWORD + "\n").encode())
            answered = True
    _, status = os.waitpid(pid, 0)
    os.close(terminal)
    check(answered, "no password prompt: %r" % output[:300])
    check(os.waitstatus_to_exitcode(status) == 0, "send with the prompt: exit %d\n%r" %
          (os.waitstatus_to_exitcode(status), output[-500:]))
    check(PASSWORD.encode() not in output, "the password was echoed")
    check(envelopes(work) == [["me@example.test", "prompt@x.test"]], "prompted send not received")

    # A sender with a control byte, or a blank inside, fails before any connection.
    for sender, what in (("me\n@x.test", "a line break"), ("Ann Lee ann@x.test", "a blank inside")):
        result = run(["--text", "--source", source, "--from", sender, "--to", "a@x.test", "--server",
                      "127.0.0.1", "--port", str(port)], work)
        check(result.returncode == 1, "a sender with %s: exit %d" % (what, result.returncode))
        check(b"Connecting to" not in result.stdout, "a sender with %s was sent to the server" % what)
        check(not leftover_files(work), "a send left its temporary file")


def test_recipients_files(work, source, port):
    # 5,000 recipients in two files, as a saved list and a spreadsheet export
    # write them, with a heading, blank lines and addresses given twice.
    first = ["Name,E-mail", ""] + ["Member %d,Member.%d@Example.test" % (i, i) for i in range(3000)]
    second = ["member.%d@example.test" % i for i in range(3000, 5000)]
    second[100:100] = ["MEMBER.7@example.test", "", "to@x.test"]
    lists = []
    for name, lines, end in (("members.csv", first, "\r\n"), ("more.txt", second, "\n")):
        lists.append(os.path.join(work, name))
        with open(lists[-1], "w", newline="") as out:
            out.write("\ufeff" if name == "more.txt" else "")
            out.write(end.join(lines) + end)
    args = ["--text", "--source", source, "--from", "me@x.test", "--to", "To@x.test", "--cc", "member.1@example.test",
            "--server", "127.0.0.1", "--port", str(port), "--pause", "0", "--auth-name", "sender"]
    result = run(args + ["--recipients-file", lists[0], "--recipients-file=" + lists[1]], work,
                 {"QUILLPOST_PASSWORD": PASSWORD})
    check(result.returncode == 0, "send with --recipients-file: exit %d\n%s" % (result.returncode, result.stderr))
    received = envelopes(work)
    recipients = [address for envelope in received for address in envelope[1:]]
    expected = ["to@x.test", "member.1@example.test"] + \
        ["member.%d@example.test" % i for i in range(5000) if i != 1]
    check(recipients == expected, "--recipients-file: %d recipients received, %d unique, expected %d in order" %
          (len(recipients), len(set(recipients)), len(expected)))
    check(all(len(envelope) <= 96 for envelope in received), "a connection named more than 95 recipients")

    # A list that is not text is refused before anything is sent.
    latin1 = os.path.join(work, "latin1.csv")
    with open(latin1, "wb") as out:
        out.write(b"a@x.test\nJos\xe9,jose@x.test\n")
    result = run(args + ["--recipients-file", latin1], work, {"QUILLPOST_PASSWORD": PASSWORD})
    check(result.returncode == 2, "a list that is not UTF-8: exit %d" % result.returncode)
    check(b"line 2" in result.stderr and b"not UTF-8" in result.stderr, "no reason: %r" % result.stderr[:300])
    check(envelopes(work) == [], "a list that is not UTF-8 was sent")
    check(not leftover_files(work), "a send with recipient files left its temporary file")


def silent_listener():
    """A server that accepts and then says nothing: the session waits for the greeting."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    accepted = threading.Event()
    peers = []

    def accept():
        while True:
            try:
                connection, _ = listener.accept()
            except OSError:
                return
            peers.append(connection)
            accepted.set()

    threading.Thread(target=accept, daemon=True).start()
    return listener, accepted, peers


def test_password_kept_out_of_crash_dumps(work, source):
    """While it holds a password, the send leaves no core file and its memory is
    closed to other processes of the same user; without one, nothing changes.
    The throw-away user runs the send and the look at it, as root arranges."""
    if os.geteuid() != 0:
        print("skipped: the crash-dump check needs root to act as a throw-away user", file=sys.stderr)
        return
    uid = 60000 + os.getpid() % 5000
    home = tempfile.mkdtemp(prefix="quillpost-dumps-")
    os.makedirs(os.path.join(home, "tmp"))
    password_file = os.path.join(home, "password")
    with open(password_file, "w") as out:
        out.write(PASSWORD + "\n")
    shutil.copy(source, os.path.join(home, "body.txt"))
    for folder, _, files in os.walk(home):
        for name in [folder] + [os.path.join(folder, f) for f in files]:
            os.chown(name, uid, uid)

    def unlimited_cores():
        resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))

    listener, accepted, peers = silent_listener()
    port = str(listener.getsockname()[1])
    try:
        for with_password in (True, False):
            accepted.clear()
            args = [CLI, "send", "--text", "--source", os.path.join(home, "body.txt"), "--from", "me@x.test",
                    "--to", "a@x.test", "--server", "127.0.0.1", "--port", port, "--timeout", "30"]
            if with_password:
                args += ["--auth-name", "sender", "--password-file", password_file]
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "TMPDIR": os.path.join(home, "tmp")}
            process = subprocess.Popen(args, env=env, user=uid, group=uid, extra_groups=[], cwd=home,
                                       preexec_fn=unlimited_cores, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            try:
                check(accepted.wait(10), "the send never connected")
                with open("/proc/%d/limits" % process.pid) as limits:
                    core = [line.split()[4:6] for line in limits if line.startswith("Max core file size")][0]
                # Another process of the same user tries to read the send's environment.
                peek = subprocess.run(["/bin/cat", "/proc/%d/environ" % process.pid], user=uid, group=uid,
                                      extra_groups=[], capture_output=True)
                if with_password:
                    check(core == ["0", "0"], "with a password: core size limit %s, expected 0" % core)
                    check(peek.returncode != 0, "with a password: another process of the user read its memory")
                else:
                    check(core == ["unlimited", "unlimited"], "without a password: core size limit %s" % core)
                    check(peek.returncode == 0, "without a password the send was closed off: %r" % peek.stderr)
            finally:
                process.send_signal(signal.SIGINT)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
    finally:
        listener.close()
        for peer in peers:
            peer.close()
        shutil.rmtree(home, ignore_errors=True)


def test_sent_file_others_can_change(work, source):
    """A sent-addresses file others can write is not read, and the send stops
    before anything is sent rather than send to everyone again."""
    sent_file = os.path.join(work, "open-sent")
    with open(sent_file, "w") as out:
        out.write("a@x.test\r\n")
    os.chmod(sent_file, 0o666)
    listener, accepted, peers = silent_listener()
    try:
        result = run(["--text", "--source", source, "--from", "me@x.test", "--to", "a@x.test, b@x.test",
                      "--server", "127.0.0.1", "--port", str(listener.getsockname()[1]), "--sent-file", sent_file,
                      "--skip-sent"], work, stdin=subprocess.DEVNULL)
    finally:
        listener.close()
    expected = ("quillpost-cli send: %s can be changed by other users (mode 0666), so Quillpost does not read it."
                % sent_file).encode()
    check(result.returncode == 1, "open sent file: exit %d, expected 1" % result.returncode)
    check(expected in result.stderr, "open sent file: %r" % result.stderr[:300])
    check(not accepted.is_set(), "open sent file: the send connected")
    check(not leftover_files(work), "open sent file: a temporary file was left")


def test_leftovers_of_killed_sends(work, source):
    """A send killed with SIGKILL leaves its message file; the next send removes
    it, but never the file of a send still running, however old."""
    listener, accepted, peers = silent_listener()
    port = str(listener.getsockname()[1])
    env = dict(os.environ, TMPDIR=os.path.join(work, "tmp"))
    env.pop("QUILLPOST_PASSWORD", None)
    args = [CLI, "send", "--text", "--source", source, "--from", "me@x.test", "--to", "a@x.test", "--server",
            "127.0.0.1", "--port", port, "--timeout", "30"]
    old = time.time() - 3600

    def start_and_wait():
        before = set(leftover_files(work))
        accepted.clear()
        process = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check(accepted.wait(10), "a send never connected")
        made = set(leftover_files(work)) - before
        check(len(made) == 1, "a send made %d message files" % len(made))
        return process, os.path.join(work, "tmp", made.pop()) if made else ""

    running, running_file = start_and_wait()
    killed, killed_file = start_and_wait()
    try:
        killed.kill()
        killed.wait()
        check(os.path.exists(killed_file), "the killed send left no message file to test with")
        for path in (running_file, killed_file):
            if os.path.exists(path):
                os.utime(path, (old, old))
        later, later_file = start_and_wait()
        try:
            check(not os.path.exists(killed_file), "the killed send's message file was not removed")
            check(os.path.exists(running_file), "the running send's message file was removed")
            check(os.path.exists(later_file), "the later send lost its own message file")
        finally:
            later.send_signal(signal.SIGINT)
            later.wait(timeout=10)
    finally:
        running.send_signal(signal.SIGINT)
        running.wait(timeout=10)
        listener.close()
        for peer in peers:
            peer.close()
    check(not leftover_files(work), "sends stopped with Ctrl+C left %s" % leftover_files(work))


def test_ctrl_c(work, source):
    listener, accepted, peers = silent_listener()
    sent_file = os.path.join(work, "cancel-sent")
    process = subprocess.Popen(
        [CLI, "send", "--text", "--source", source, "--from", "me@x.test", "--to", "a@x.test", "--server",
         "127.0.0.1", "--port", str(listener.getsockname()[1]), "--timeout", "30", "--sent-file", sent_file],
        env=dict(os.environ, TMPDIR=os.path.join(work, "tmp")), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        check(accepted.wait(10), "the send never connected")
        time.sleep(0.2)
        check(len(leftover_files(work)) == 1, "no temporary message file while sending")
        process.send_signal(signal.SIGINT)
        stdout, stderr = process.communicate(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        stdout, stderr = process.communicate()
        check(False, "Ctrl+C did not stop the send within 5 seconds")
    finally:
        listener.close()
        for peer in peers:
            peer.close()
    check(process.returncode == 1, "after Ctrl+C: exit %d" % process.returncode)
    check(stdout.rstrip(b"\n").endswith(b"<<< OK"), "lines were printed after Ctrl+C: %r" % stdout[-200:])
    check(b"Sending email...OK" not in stderr and b"Failure" not in stderr, "an outcome was shown after Ctrl+C")
    check(not os.path.exists(sent_file), "Ctrl+C wrote the sent-addresses file")
    check(not leftover_files(work), "Ctrl+C left the temporary message file")


def test_missing_references(work, port):
    """A page reference that names no file: told on standard error and sent; with --strict, nothing is sent."""
    page = os.path.join(work, "page.html")
    with open(page, "w") as out:
        out.write('<p>News</p><img src="gone.png">')
    args = ["--source", page, "--from", "me@x.test", "--to", "strict@x.test", "--server", "127.0.0.1",
            "--port", str(port), "--pause", "0", "--auth-name", "sender"]
    envelopes(work)
    for strict, code, sent in ((False, 0, 1), (True, 1, 0)):
        result = run(args + (["--strict"] if strict else []), work, {"QUILLPOST_PASSWORD": PASSWORD})
        check(result.returncode == code, "send%s with a missing picture: exit %d\n%s"
              % (" --strict" if strict else "", result.returncode, result.stderr))
        check(b"1 local reference names no file" in result.stderr and b"gone.png" in result.stderr,
              "the missing picture was not reported: %r" % result.stderr)
        delivered = len(envelopes(work))
        check(delivered == sent, "--strict=%s delivered %d messages" % (strict, delivered))
        check(leftover_files(work) == [], "temporary files left: %r" % leftover_files(work))


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="quillpost-cli-send-")
    server = None
    try:
        os.makedirs(os.path.join(work, "tmp"))
        source = os.path.join(work, "body.txt")
        with open(source, "w") as out:
            out.write("Hello,\n\nthis is a test.\n")
        test_usage_errors(work, source)
        port = free_port()
        server = start_aiosmtpd(work, port)
        test_password_and_unsafe_addresses(work, source, port)
        test_recipients_files(work, source, port)
        test_missing_references(work, port)
        test_ctrl_c(work, source)
        test_password_kept_out_of_crash_dumps(work, source)
        test_sent_file_others_can_change(work, source)
        test_leftovers_of_killed_sends(work, source)
    finally:
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
