"""Send benchmark: quillpost-cli send beside curl, msmtp and Python's smtplib.

Usage: run_send_bench.py BIN_FOLDER [ROUNDS]

BIN_FOLDER holds quillpost-cli and bench_parse_recipients of a Release build,
for example build-release/bin. Everything runs on 127.0.0.1, plain SMTP
through Postfix's smtp-sink, implicit TLS through aiosmtpd (bench/pipelining/sink_server.py, its
certificate from a test CA, checked by every client):

- two messages, a small plain-text one and an HTML page with two pictures and
  a 200 kB attachment (269 kB), each to 95 recipients by quillpost-cli send,
  curl (--mail-rcpt for each), msmtp and smtplib (smtplib_send.py), the same
  message file and the same recipients, in alternating rounds;
- the page to 10,000 recipients, plain (106 transactions, pause 0): wall
  time, quillpost-cli over one connection (RSET between transactions), the
  peers one transaction per connection (curl and msmtp one process each); the body's throughput is the page's
  extra bytes over its extra time beside the small message to the same 10,000;
- the small message to 10,000 recipients over implicit TLS, wall and CPU
  time (the peers' CPU includes their process starts);
- peak memory of quillpost-cli send for attachments of 1 MB and 64 MB (it
  streams the file, so the peak should not grow with the message);
- parsing a 10 MB recipient field (bench_parse_recipients).
Wall times are medians over the rounds.
"""

import os
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
INTEGRATION = os.path.join(HERE, "..", "..", "tests", "integration")
FIXTURE = os.path.join(INTEGRATION, "make_fixture.py")
SINK_SERVER = os.path.join(HERE, "..", "pipelining", "sink_server.py")
sys.path.insert(0, INTEGRATION)
from loopback import free_port, wait_for_port  # noqa: E402


def measured(commands):
    """Runs each (args, stdin file or None) in turn; returns the wall and CPU seconds of all of them."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    for args, stdin_path in commands:
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
        try:
            result = subprocess.run(args, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        finally:
            if stdin_path:
                stdin.close()
        if result.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (args[0], result.returncode,
                                                       result.stderr.decode(errors="replace")))
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return elapsed, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def timed(args):
    """Runs args; returns its wall time in seconds."""
    return measured([(args, None)])[0]


def batches(addresses):
    return [addresses[i:i + 95] for i in range(0, len(addresses), 95)]


def curl_commands(url, message, addresses, extra=()):
    commands = []
    for batch in batches(addresses):
        args = ["curl", "--silent", "--show-error", url, "--mail-from", "bench@quillpost.test",
                "--upload-file", message] + list(extra)
        for address in batch:
            args += ["--mail-rcpt", address]
        commands.append((args, None))
    return commands


def msmtp_commands(port, message, addresses, extra=("--tls=off",)):
    return [(["msmtp", "--host=127.0.0.1", "--port=%d" % port, "--from=bench@quillpost.test"] + list(extra) +
             ["--"] + batch, message) for batch in batches(addresses)]


def smtplib_command(port, security, message, recipients_file, extra=()):
    return [([sys.executable, os.path.join(HERE, "smtplib_send.py"), "127.0.0.1", str(port), security, message,
              recipients_file] + list(extra), None)]


def peak_memory_kb(args):
    # Through GNU time: a child forked by this Python process would inherit
    # Python's own high-water mark in its rusage.
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (args[0], result.stderr.decode(errors="replace")))
    return int(result.stderr.decode().strip().splitlines()[-1])


def address_fields(count):
    addresses = ["rcpt%05d@sink.test" % i for i in range(count)]
    # One command-line argument may hold at most 128 kB, so spread them out.
    third = (count + 2) // 3
    return addresses, [", ".join(addresses[i:i + third]) for i in range(0, count, third)]


def quillpost_args(cli, message_args, port, count):
    _, fields = address_fields(count)
    args = [cli, "send"] + message_args + ["--subject", "Benchmark", "--from", "bench@quillpost.test",
                                           "--server", "127.0.0.1", "--port", str(port), "--pause", "0"]
    for option, field in zip(["--to", "--cc", "--bcc"], fields):
        args += [option, field]
    return args


def main():
    bin_folder = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    cli = os.path.join(bin_folder, "quillpost-cli")
    work = tempfile.mkdtemp(prefix="quillpost-bench-")
    os.chmod(work, 0o755)
    sink = None
    tls_sink = None
    try:
        subprocess.run(["/usr/bin/python3", FIXTURE, os.path.join(work, "source")], check=True)
        source = os.path.join(work, "source", "newsletter.html")
        attachment = os.path.join(work, "source", "prices.bin")
        note = os.path.join(work, "source", "note.txt")
        with open(note, "w") as out:
            out.write("A short note for every reader.\n" * 10)
        kinds = [("small", ["--text", "--source", note]), ("page", ["--source", source, "--attach", attachment])]
        messages = {}
        for name, message_args in kinds:
            messages[name] = os.path.join(work, name + ".eml")
            subprocess.run([cli, "compose"] + message_args + ["--subject", "Benchmark", "--from",
                                                              "bench@quillpost.test", "--to", "rcpt00000@sink.test",
                                                              "--output", messages[name]], check=True)
        port = free_port()
        sink_args = ["smtp-sink", "-c", "127.0.0.1:%d" % port, "1000"]
        if os.geteuid() == 0:
            sink_args[1:1] = ["-u", "nobody"]
        sink = subprocess.Popen(sink_args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_port(port, "smtp-sink")
        url = "smtp://127.0.0.1:%d" % port

        addresses, _ = address_fields(95)
        recipients95 = os.path.join(work, "recipients-95.txt")
        with open(recipients95, "w") as out:
            out.write("\n".join(addresses) + "\n")

        medians = {}
        for name, message_args in kinds:
            runs = {
                "quillpost-cli": [(quillpost_args(cli, message_args, port, 95), None)],
                "curl": curl_commands(url, messages[name], addresses),
                "msmtp": msmtp_commands(port, messages[name], addresses),
                "smtplib": smtplib_command(port, "plain", messages[name], recipients95),
            }
            times = {peer: [] for peer in runs}
            for _ in range(rounds):
                for peer, commands in runs.items():
                    times[peer].append(measured(commands)[0])
            medians[name] = {peer: statistics.median(values) for peer, values in times.items()}

        # 10,000 recipients: the page plain, the small message over implicit TLS.
        many, _ = address_fields(10_000)
        recipients10k = os.path.join(work, "recipients-10k.txt")
        with open(recipients10k, "w") as out:
            out.write("\n".join(many) + "\n")
        big_rounds = max(1, rounds // 3)

        def median_of(commands):
            results = [measured(commands) for _ in range(big_rounds)]
            return statistics.median(r[0] for r in results), statistics.median(r[1] for r in results)

        plain10k = {
            "quillpost-cli": median_of([(quillpost_args(cli, kinds[1][1], port, 10_000), None)]),
            "curl": median_of(curl_commands(url, messages["page"], many)),
            "msmtp": median_of(msmtp_commands(port, messages["page"], many)),
            "smtplib": median_of(smtplib_command(port, "plain", messages["page"], recipients10k)),
        }
        small10k = median_of([(quillpost_args(cli, kinds[0][1], port, 10_000), None)])
        subprocess.run(["bash", "-c", '. "$1/mail_servers.sh" && make_test_ca "$2"', "bench", INTEGRATION,
                        os.path.join(work, "ca")], check=True)
        tls_port = free_port()
        tls_sink = subprocess.Popen(["/usr/bin/python3", SINK_SERVER, str(tls_port), "pipelining",
                                     os.path.join(work, "ca", "server.pem"), os.path.join(work, "ca", "server.key")],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_port(tls_port, "the TLS sink")
        ca = os.path.join(work, "ca", "ca.pem")
        tls10k = {
            "quillpost-cli": median_of([(quillpost_args(cli, kinds[0][1], tls_port, 10_000) +
                                         ["--ssl", "--ca-file", ca], None)]),
            "curl": median_of(curl_commands("smtps://127.0.0.1:%d" % tls_port, messages["small"], many,
                                            ["--cacert", ca])),
            "msmtp": median_of(msmtp_commands(tls_port, messages["small"], many,
                                              ["--tls=on", "--tls-starttls=off", "--tls-trust-file=" + ca])),
            "smtplib": median_of(smtplib_command(tls_port, "ssl", messages["small"], recipients10k,
                                                 ["--ca-file", ca])),
        }

        memory = {}
        for megabytes in (1, 64):
            path = os.path.join(work, "attachment-%d.bin" % megabytes)
            with open(path, "wb") as out:
                for _ in range(megabytes):
                    out.write(os.urandom(1 << 20))
            memory[megabytes] = peak_memory_kb(quillpost_args(cli, ["--source", source, "--attach", path], port, 95))
        curl_memory = peak_memory_kb(curl_commands(url, messages["page"], addresses)[0][0])

        parse = subprocess.run([os.path.join(bin_folder, "bench_parse_recipients")], check=True,
                               capture_output=True, text=True).stdout.strip()

        peers = ["quillpost-cli", "curl", "msmtp", "smtplib"]
        print("%d rounds; medians of wall time per run; quillpost-cli composes the message, the peers send "
              "the file it wrote" % rounds)
        for name, _ in kinds:
            size_kb = os.path.getsize(messages[name]) / 1024
            ours = medians[name]["quillpost-cli"]
            print("%-5s message (%3.0f kB), 95 recipients: %s" % (name, size_kb, ", ".join(
                "%s %.1f ms (%.2fx)" % (peer, medians[name][peer] * 1e3, ours / medians[name][peer])
                for peer in peers)))
        # The body's share: the page's time less the small message's, over the bytes they differ by.
        body_mb = 106 * (os.path.getsize(messages["page"]) - os.path.getsize(messages["small"])) / 1e6
        body_seconds = plain10k["quillpost-cli"][0] - small10k[0]
        # quillpost-cli keeps one connection for its 106 transactions; each peer here opens 106.
        for label, figures in (("page, 10000 recipients, plain (106 transactions)", plain10k),
                               ("small, 10000 recipients, implicit TLS (106 transactions)", tls10k)):
            ours = figures["quillpost-cli"][0]
            print(label + ": " + ", ".join("%s %.2f s wall %.2f s CPU (%.2fx)" % (
                peer, figures[peer][0], figures[peer][1], ours / figures[peer][0]) for peer in peers))
        print("page, 10000 recipients, plain: quillpost-cli %.2f s, the small message %.2f s: %.0f MB/s of body "
              "(%.1f MB more in %.3f s more)" % (plain10k["quillpost-cli"][0], small10k[0], body_mb / body_seconds,
                                                 body_mb, body_seconds))
        print("peak memory of quillpost-cli send: %d kB with a 1 MB attachment, %d kB with 64 MB (curl: %d kB)"
              % (memory[1], memory[64], curl_memory))
        print(parse)
    finally:
        if sink:
            sink.send_signal(signal.SIGTERM)
            sink.wait()
        if tls_sink:
            tls_sink.terminate()
            tls_sink.wait()
        shutil.rmtree(work, ignore_errors=True)

if __name__ == "__main__":
    main()
