"""quillpost-cli send as a user runs it: usage errors, the password sources,
Ctrl+C, addresses that must never reach the server, the exit statuses and
summary, --quiet, --log, unusable attachments and the terminal's bar.

Usage: cli_send_test.py QUILLPOST_CLI

Runs aiosmtpd (with AUTH) and a silent listener on 127.0.0.1 and stops
them whatever happens.
"""

import os
import pty
import re
import resource
import select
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


def on_terminal(work, args, answer=None, password=None):
    """Runs the program on a terminal of its own; what it showed there and its wait status."""
    pid, terminal = pty.fork()
    if pid == 0:
        os.environ.pop("QUILLPOST_PASSWORD", None)
        if password:
            os.environ["QUILLPOST_PASSWORD"] = password
        os.environ["TMPDIR"] = os.path.join(work, "tmp")
        os.execv(CLI, [CLI] + args)
    output = b""
    deadline = time.monotonic() + 60
    while True:
        ready, _, _ = select.select([terminal], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            # A program that waits for ever fails here with what it showed, not at ctest's limit.
            os.kill(pid, signal.SIGKILL)
            check(False, "no end on the terminal within 60 s: %r" % output[-300:])
            break
        try:
            chunk = os.read(terminal, 4096)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
        if answer:
            answer(terminal, output)
    _, status = os.waitpid(pid, 0)
    os.close(terminal)
    return output, status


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
        (base + ["--quiet", "--log", "x.log"], "--quiet and --log exclude each other"),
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
    # Not everybody got it: the address that was never named counts against the send.
    check(result.returncode == 4, "send with QUILLPOST_PASSWORD: exit %d\n%s" % (result.returncode, result.stdout))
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
    answered = []

    def answer(terminal, output):
        if not answered and b"Password for sender: " in output:
            os.write(terminal, (PASSWORD + "\n").encode())
            answered.append(True)

    output, status = on_terminal(work, ["send"] + args + ["--to", "prompt@x.test"], answer)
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


def last_lines(text, count):
    return text.decode().rstrip("\n").split("\n")[-count:]


def test_outcomes_and_output(work, source, port):
    """Exit statuses, the summary, --quiet and --log against aiosmtpd."""
    args = ["--text", "--source", source, "--from", "me@x.test", "--server", "127.0.0.1", "--port", str(port),
            "--pause", "0", "--auth-name", "sender"]
    env = {"QUILLPOST_PASSWORD": PASSWORD}
    refusal = "    nobody@refused.test: 550 5.1.1 <nobody@refused.test>: Recipient address rejected: User unknown"
    cases = [
        ("all delivered", ["--to", "a@x.test, b@x.test"], 0,
         ["Delivered to 2 of 2 recipients in 1 message.", "Sent email successfully."], "Sending email...OK"),
        ("one refused", ["--to", "a@x.test, nobody@refused.test, b@x.test"], 4,
         ["Delivered to 2 of 3 recipients in 1 message.", "Refused by the server: 1", refusal,
          "Sent email, but not to every recipient: the server refused 1 address (listed above)."],
         "Sending email...OK, but some recipients were refused"),
        ("everybody refused", ["--to", "nobody@refused.test"], 1,
         ["Delivered to 0 of 1 recipient in 0 messages.", "Refused by the server: 1", refusal], "Sending email...Failure"),
    ]
    for name, extra, status, summary, status_line in cases:
        sent = os.path.join(work, "outcome-sent")
        result = run(args + extra + ["--sent-file", sent], work, env)
        check(result.returncode == status, "%s: exit %d, expected %d\n%s" % (name, result.returncode, status,
                                                                              result.stdout[-600:]))
        shown = last_lines(result.stdout, len(summary) + (1 if status == 1 else 0))
        if status == 1:
            check(shown[-1].startswith("Failed to send email."), "%s: no failure text: %r" % (name, shown))
            # The command line hands the installed support address to the failure text.
            check("To get help, please contact <support@quillpost.example> with the information above." in shown[-1],
                  "%s: no support address: %r" % (name, shown))
            shown = shown[:-1]
        check(shown == summary, "%s: summary %r" % (name, shown))
        check(last_lines(result.stderr, 1) == [status_line], "%s: status %r" % (name, result.stderr[-200:]))
        if os.path.exists(sent):
            with open(sent) as recorded:
                check("refused.test" not in recorded.read(), "%s: a refused address was recorded as sent" % name)
            os.unlink(sent)
        envelopes(work)

    # --quiet: the summary alone on standard output, the final status alone on standard error.
    result = run(args + ["--to", "a@x.test, nobody@refused.test", "--quiet"], work, env)
    check(result.returncode == 4, "--quiet: exit %d" % result.returncode)
    check(result.stdout.decode().split("\n")[0] == "Delivered to 1 of 2 recipients in 1 message.",
          "--quiet: the output does not begin with the summary: %r" % result.stdout[:300])
    check(b"<<< " not in result.stdout and b">>> " not in result.stdout, "--quiet printed the exchange")
    check(result.stderr.decode() == "Sending email...OK, but some recipients were refused\n",
          "--quiet: standard error %r" % result.stderr[:300])
    envelopes(work)

    # --log FILE: the exchange goes to the file, the summary still to standard output.
    log = os.path.join(work, "exchange.log")
    result = run(args + ["--to", "a@x.test", "--log", log], work, env)
    check(result.returncode == 0, "--log: exit %d" % result.returncode)
    check(b"<<< " not in result.stdout, "--log: the exchange was printed too")
    check(last_lines(result.stdout, 1) == ["Sent email successfully."], "--log: no summary %r" % result.stdout[-200:])
    with open(log, "rb") as written:
        transcript = written.read()
    check(transcript.startswith(b"<<< Initiating...\n") and b"<<< RCPT TO: <a@x.test>\n" in transcript and
          transcript.endswith(b"\n"), "--log: the file does not hold the exchange: %r" % transcript[:300])
    check(PASSWORD.encode() not in transcript, "--log: the password was written")
    envelopes(work)
    result = run(args + ["--to", "a@x.test", "--log", os.path.join(work, "no-such-folder", "x.log")], work, env)
    check(result.returncode == 1 and b"cannot write --log" in result.stderr, "--log in a missing folder: exit %d %r" %
          (result.returncode, result.stderr[:200]))
    check(envelopes(work) == [], "--log in a missing folder: sent anyway")

    # The sent-addresses file cannot be written: the send stops, naming the file, and says so.
    missing = os.path.join(work, "no-such-folder", "sent.txt")
    result = run(args + ["--to", "a@x.test", "--sent-file", missing], work, env)
    check(result.returncode == 1, "an unwritable --sent-file: exit %d" % result.returncode)
    check(missing.encode() in result.stdout, "an unwritable --sent-file is not named: %r" % result.stdout[-400:])
    check(b"Sent email successfully." not in result.stdout, "an unwritable --sent-file reported success")
    envelopes(work)
    check(not leftover_files(work), "a send left its temporary file")


def test_unusable_attachments(work, source, port):
    """--attach of what is no file: refused with exit 2 unless told to go on without it."""
    fifo = os.path.join(work, "pipe")
    os.mkfifo(fifo)
    folder = os.path.join(work, "a-folder")
    os.makedirs(folder)
    message = ["--text", "--source", source, "--from", "me@x.test", "--to", "a@x.test"]
    args = message + ["--server", "127.0.0.1", "--port", str(port), "--pause", "0", "--auth-name", "sender"]
    env = {"QUILLPOST_PASSWORD": PASSWORD}
    for attachment, reason in ((os.path.join(work, "missing.pdf"), "does not exist"), (fifo, "is not a regular file"),
                               ("/dev/zero", "is not a regular file"), (folder, "is a folder")):
        for command in ("send", "compose"):
            output = os.path.join(work, "out.eml")
            command_args = message + ["--attach", attachment] + (["--output", output] if command == "compose"
                                                                 else args[len(message):])
            result = subprocess.run([CLI, command] + command_args, capture_output=True, timeout=30,
                                    env=dict(os.environ, TMPDIR=os.path.join(work, "tmp"), **env))
            check(result.returncode == 2, "%s --attach %s: exit %d" % (command, attachment, result.returncode))
            check(("--attach: " + attachment).encode() in result.stderr or attachment.encode() in result.stderr,
                  "%s --attach %s: not named: %r" % (command, attachment, result.stderr[:300]))
            check(reason.encode() in result.stderr, "%s --attach %s: no reason: %r" % (command, attachment,
                                                                                     result.stderr[:300]))
            check(b"--skip-missing-attachments" in result.stderr, "%s: the way on is not named" % command)
            check(not os.path.exists(output), "compose --attach %s wrote a file" % attachment)
        check(envelopes(work) == [], "send --attach %s sent the message" % attachment)
        result = run(args + ["--attach", attachment, "--skip-missing-attachments"], work, env)
        check(result.returncode == 0, "--skip-missing-attachments %s: exit %d" % (attachment, result.returncode))
        check(b"--attach left out: " in result.stderr, "--skip-missing-attachments: not said: %r" % result.stderr[:300])
        check(len(envelopes(work)) == 1, "--skip-missing-attachments %s: not sent" % attachment)
    check(not leftover_files(work), "a send left its temporary file")


def test_progress_bar(work, source, port):
    """On a terminal, with the exchange kept off it, a bar shows the send."""
    output, status = on_terminal(work, ["send", "--text", "--source", source, "--from", "me@x.test", "--server",
                                        "127.0.0.1", "--port", str(port), "--pause", "0", "--auth-name", "sender",
                                        "--quiet", "--to", ", ".join("r%d@x.test" % i for i in range(120))],
                                 password=PASSWORD)
    check(os.waitstatus_to_exitcode(status) == 0, "send with a bar: exit %d" % os.waitstatus_to_exitcode(status))
    check(b"batch 2 of 2" in output and b"120 of 120 delivered" in output and b"] 100%" in output,
          "no progress of the send on the terminal: %r" % output[-600:])
    check(b"Delivered to 120 of 120 recipients in 2 messages." in output, "no summary on the terminal")
    envelopes(work)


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


def stalling_server():
    """Offers PIPELINING, accepts the sender and the recipients, then never answers DATA."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    peers = []

    def serve():
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        peers.append(connection)
        connection.sendall(b"220 stall.test ESMTP\r\n")
        pending = b""
        while True:
            try:
                chunk = connection.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            pending += chunk
            while b"\r\n" in pending:
                line, pending = pending.split(b"\r\n", 1)
                verb = line[:4].upper()
                if verb == b"EHLO":
                    connection.sendall(b"250-stall.test\r\n250 PIPELINING\r\n")
                elif verb in (b"MAIL", b"RCPT"):
                    connection.sendall(b"250 2.1.0 Ok\r\n")

    threading.Thread(target=serve, daemon=True).start()
    return listener, peers


def test_log_while_waiting_and_stopped(work, source):
    """While the server keeps the send waiting, the log already holds the exchange so far, and
    a request to end leaves every line of it in the file."""
    listener, peers = stalling_server()
    log = os.path.join(work, "stall.log")
    recipients = ["r%d@x.test" % i for i in range(30)]
    process = subprocess.Popen(
        [CLI, "send", "--text", "--source", source, "--from", "me@x.test", "--to", ", ".join(recipients),
         "--server", "127.0.0.1", "--port", str(listener.getsockname()[1]), "--timeout", "60", "--log", log],
        env=dict(os.environ, TMPDIR=os.path.join(work, "tmp")), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    def whole(text):  # the sender's and every recipient's reply, and DATA
        return text.count(b">>> 250 2.1.0 Ok\n") == 31 and b"<<< DATA\n" in text

    try:
        written = b""
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not whole(written):
            time.sleep(0.05)
            with open(log, "rb") as transcript:
                written = transcript.read()
        check(whole(written), "the log did not show the exchange while waiting: %r" % written[-300:])
        process.send_signal(signal.SIGTERM)
        process.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        check(False, "the stalled send did not end on SIGTERM")
    finally:
        listener.close()
        for peer in peers:
            peer.close()
    with open(log, "rb") as transcript:
        final = transcript.read()
    check(final == written, "the log changed after the stop: %r" % final[len(written) - 100:])
    check(process.returncode == 1, "after SIGTERM: exit %d" % process.returncode)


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
        test_outcomes_and_output(work, source, port)
        test_unusable_attachments(work, source, port)
        test_progress_bar(work, source, port)
        test_missing_references(work, port)
        test_ctrl_c(work, source)
        test_log_while_waiting_and_stopped(work, source)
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
