"""quillpost-cli send --merge: an HTML page with pictures to 1,000 rows of a
merge list through aiosmtpd, one transaction per row; suppressed rows are not
sent; a run killed with SIGKILL at a random moment and run again delivers
every row once, but for at most the one message in flight.

Usage: merge_send_test.py QUILLPOST_CLI
"""

import collections
import email
import email.policy
import html
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

from loopback import free_port, wait_for_port

HERE = os.path.dirname(os.path.abspath(__file__))
CLI = os.path.abspath(sys.argv[1])
ROWS = 1000
failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text, file=sys.stderr)


def name_of(number):
    # Every seventh name holds what HTML must escape, every eleventh a non-ASCII letter.
    name = "Reader %d" % number
    if number % 7 == 0:
        name = 'R&D <team> "%d"' % number
    if number % 11 == 0:
        name = "J\u00fcrgen %d" % number
    return name


def main():
    work = tempfile.mkdtemp(prefix="quillpost-merge-")
    server = None
    try:
        subprocess.run([sys.executable, os.path.join(HERE, "make_fixture.py"), work], check=True)
        page = os.path.join(work, "merge.html")
        with open(page, "w", encoding="utf-8") as out:
            out.write("<html><head><meta charset=\"utf-8\"></head><body>\n<p>Dear {{name}},</p>\n"
                      "<img src=\"photo.png\"><img src=\"images/logo.png\">\n</body></html>\n")
        rows = [("r%04d@example.test" % n, name_of(n)) for n in range(1, ROWS + 1)]
        with open(os.path.join(work, "list.csv"), "w", encoding="utf-8", newline="") as out:
            out.write("email,name\r\n")
            for address, name in rows:
                out.write('%s,"%s"\r\n' % (address, name.replace('"', '""')))
        suppressed = {rows[n][0] for n in (3, 99, 500, 998)}
        with open(os.path.join(work, "suppressed.txt"), "w") as out:
            out.write("".join(address.upper() + "\n" for address in sorted(suppressed)))

        store = os.path.join(work, "messages")
        os.makedirs(store)
        os.makedirs(os.path.join(work, "tmp"))
        port = free_port()
        server = subprocess.Popen([sys.executable, os.path.join(HERE, "aiosmtpd_store.py"), str(port), store])
        wait_for_port(port, "aiosmtpd")

        args = [CLI, "send", "--merge", "list.csv", "--suppress", "suppressed.txt", "--source", "merge.html",
                "--subject", "Hello {{name}}", "--from", "News <news@example.test>",
                "--unsubscribe-url", "https://example.test/u?e={{email}}", "--precedence-bulk",
                "--server", "127.0.0.1", "--port", str(port), "--sent-file", "sent.txt", "--skip-sent",
                "--pause", "0", "--quiet"]
        env = dict(os.environ, TMPDIR=os.path.join(work, "tmp"))
        first = subprocess.Popen(args, cwd=work, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # Killed once some messages went and before all of them did.
        deadline = time.time() + 60
        wanted = random.randint(50, ROWS - 100)
        while time.time() < deadline and first.poll() is None:
            if len([f for f in os.listdir(store) if f.endswith(".rcpt")]) >= wanted:
                break
            time.sleep(0.005)
        time.sleep(random.random() * 0.05)
        check(first.poll() is None, "the first run ended before it was killed: %r" % (first.communicate(),))
        first.send_signal(signal.SIGKILL)
        first.wait()
        before = len([f for f in os.listdir(store) if f.endswith(".rcpt")])

        second = subprocess.run(args, cwd=work, env=env, capture_output=True, timeout=300)
        check(second.returncode == 0, "the second run failed: %r" % (second,))

        delivered = collections.Counter()
        for name in sorted(os.listdir(store)):
            if not name.endswith(".rcpt"):
                continue
            base = os.path.join(store, name[:-5])
            with open(base + ".rcpt") as envelope:
                sender, *recipients = envelope.read().split()
            check(len(recipients) == 1, "%s: one recipient per transaction, not %r" % (name, recipients))
            if len(recipients) != 1:
                continue
            address = recipients[0]
            delivered[address] += 1
            with open(base + ".eml", "rb") as raw:
                message = email.message_from_bytes(raw.read(), policy=email.policy.default)
            check(not message.defects, "%s: defects %r" % (name, message.defects))
            number = int(address[1:5])
            want_name = name_of(number)
            to = [(a.display_name, a.addr_spec) for a in message["To"].addresses]
            check(to == [(want_name, address)], "%s: To %r is not its row's" % (name, to))
            check(message["Cc"] is None and message["Bcc"] is None, "%s: Cc or Bcc written" % name)
            check(message["Subject"] == "Hello " + want_name, "%s: Subject %r" % (name, message["Subject"]))
            check(message["List-Unsubscribe"] ==
                  "<https://example.test/u?e=%s>" % urllib.parse.quote(address, safe=""),
                  "%s: List-Unsubscribe %r" % (name, message["List-Unsubscribe"]))
            check(message["List-Unsubscribe-Post"] == "List-Unsubscribe=One-Click", name + ": no one-click POST")
            check(message["Precedence"] == "bulk", name + ": no Precedence")
            parts = {part.get_content_type(): part for part in message.walk()}
            body = parts["text/html"].get_content()
            check("<p>Dear %s,</p>" % html.escape(want_name) in body, "%s: greeting %r" % (name, body[:200]))
            check(body.count("cid:") == 2 and "image/png" in parts, name + ": pictures not embedded")

        expected = {address for address, _ in rows} - suppressed
        check(not (set(delivered) & suppressed), "suppressed rows were sent: %r" % (set(delivered) & suppressed))
        missing = expected - set(delivered)
        check(not missing, "%d rows never delivered, e.g. %r" % (len(missing), sorted(missing)[:3]))
        twice = [address for address, count in delivered.items() if count > 1]
        check(len(twice) <= 1, "more than the message in flight went twice: %r" % twice)
        check(sum(delivered.values()) == len(expected) + len(twice), "transactions do not add up")
        print("killed after %d messages; %d delivered in all, %d twice" % (before, len(delivered), len(twice)))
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
