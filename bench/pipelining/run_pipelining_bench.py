"""Pipelining benchmark: quillpost-cli send to 1,000 recipients through a
proxy that delays each direction by 25 ms (a server 50 ms away), with the
server offering PIPELINING and without it (aiosmtpd, sink_server.py).

Usage: run_pipelining_bench.py BIN_FOLDER [DELAY_MS] [RECIPIENTS]

BIN_FOLDER holds quillpost-cli (for example build-release/bin). Everything
runs on 127.0.0.1; the pause between connections is 0, so the figures are
the time spent waiting for the server. The direct runs, without the proxy,
show what the session itself costs. Through the proxy, with a login, the
peers send the same message to the same recipients in transactions of 95,
each over its own connection: msmtp (which pipelines), curl and Python's
smtplib (../send/smtplib_send.py). Round trips per transaction are the
wall time over (transactions x 2 x DELAY_MS). A last run sends through the proxy
without a login: EHLO is said either way, so it is pipelined too.
"""

import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "integration"))
from loopback import free_port, wait_for_port  # noqa: E402


def start(args):
    return subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def send_seconds(cli, port, recipients, source, expect_pipelined, login=True):
    addresses = ["rcpt%05d@sink.test" % i for i in range(recipients)]
    args = [cli, "send", "--text", "--source", source, "--from", "bench@quillpost.test",
            "--to", ", ".join(addresses), "--server", "127.0.0.1", "--port", str(port),
            "--pause", "0", "--timeout", "30"]
    if login:
        args += ["--auth-name", "bench"]
    env = dict(os.environ, QUILLPOST_PASSWORD="bench")
    start_time = time.perf_counter()
    result = subprocess.run(args, env=env, capture_output=True)
    elapsed = time.perf_counter() - start_time
    if result.returncode != 0:
        raise RuntimeError("send failed: %s" % result.stdout.decode(errors="replace")[-2000:])
    lines = result.stdout.decode(errors="replace").splitlines()
    # Pipelined: the second RCPT TO is sent before the first reply is read.
    first = next(i for i, line in enumerate(lines) if line.startswith("<<< RCPT TO"))
    pipelined = lines[first + 1].startswith("<<< RCPT TO")
    if pipelined != expect_pipelined:
        raise RuntimeError("pipelining was %s" % ("used" if pipelined else "not used"))
    return elapsed


def peer_seconds(commands):
    start_time = time.perf_counter()
    for args, stdin_path in commands:
        with open(stdin_path, "rb") if stdin_path else open(os.devnull, "rb") as stdin:
            result = subprocess.run(args, stdin=stdin, capture_output=True)
        if result.returncode != 0:
            raise RuntimeError("%s failed: %s" % (args[0], result.stderr.decode(errors="replace")[-2000:]))
    return time.perf_counter() - start_time


def peers(port, recipients, work):
    """The peers' commands, each sending one message file to every recipient with the login."""
    addresses = ["rcpt%05d@sink.test" % i for i in range(recipients)]
    batches = [addresses[i:i + 95] for i in range(0, recipients, 95)]
    message = os.path.join(work, "message.eml")
    with open(message, "wb") as out:
        out.write(b"From: bench@quillpost.test\r\nTo: rcpt00000@sink.test\r\nSubject: Benchmark\r\n\r\n" +
                  b"A short message for the benchmark.\r\n" * 20)
    recipients_file = os.path.join(work, "recipients.txt")
    with open(recipients_file, "w") as out:
        out.write("\n".join(addresses) + "\n")
    msmtp = [(["msmtp", "--host=127.0.0.1", "--port=%d" % port, "--tls=off", "--auth=plain", "--user=bench",
               "--passwordeval=echo bench", "--from=bench@quillpost.test", "--"] + batch, message)
             for batch in batches]
    curl = [(["curl", "--silent", "--show-error", "smtp://127.0.0.1:%d" % port, "--user", "bench:bench",
              "--mail-from", "bench@quillpost.test", "--upload-file", message] +
             [arg for address in batch for arg in ("--mail-rcpt", address)], None) for batch in batches]
    smtplib = [([sys.executable, os.path.join(HERE, "..", "send", "smtplib_send.py"), "127.0.0.1", str(port),
                 "plain", message, recipients_file, "--login", "bench", "bench"], None)]
    return {"msmtp": msmtp, "curl": curl, "smtplib": smtplib}


def main():
    cli = os.path.join(sys.argv[1], "quillpost-cli")
    delay = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    recipients = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    work = tempfile.mkdtemp(prefix="quillpost-pipelining-")
    source = os.path.join(work, "message.txt")
    with open(source, "w") as out:
        out.write("A short message for the benchmark.\n" * 20)

    processes = []
    try:
        results = {}
        for offered in (True, False):
            sink_port = free_port()
            sink = start(["/usr/bin/python3", os.path.join(HERE, "sink_server.py"), str(sink_port),
                          "pipelining" if offered else "one-by-one"])
            processes.append(sink)
            wait_for_port(sink_port, "the sink server")
            proxy_port = free_port()
            proxy = start([sys.executable, os.path.join(HERE, "delay_proxy.py"), str(proxy_port), str(sink_port),
                           str(delay)])
            processes.append(proxy)
            wait_for_port(proxy_port, "the delay proxy")
            results[(offered, "direct")] = send_seconds(cli, sink_port, recipients, source, offered)
            results[(offered, "delayed")] = send_seconds(cli, proxy_port, recipients, source, offered)
            if offered:
                peer_results = {peer: peer_seconds(commands)
                                for peer, commands in peers(proxy_port, recipients, work).items()}
                results["no login"] = send_seconds(cli, proxy_port, recipients, source, True, login=False)

        print("%d recipients, %d connections, pause 0" % (recipients, (recipients + 94) // 95))
        for where, label in (("direct", "loopback, no delay"), ("delayed", "%d ms each way" % delay)):
            with_pipelining = results[(True, where)]
            without = results[(False, where)]
            print("%-22s with PIPELINING %7.2f s   without %7.2f s   %5.1f x faster" %
                  (label, with_pipelining, without, without / with_pipelining))
        print("%-22s with PIPELINING %7.2f s   (no login)" % ("%d ms each way" % delay, results["no login"]))
        transactions = (recipients + 94) // 95

        def round_trips(seconds):
            return seconds / (transactions * 2 * delay / 1000.0)

        ours = results[(True, "delayed")]
        print("%d ms each way, with a login: quillpost-cli %.2f s (%.1f round trips per transaction); %s" % (
            delay, ours, round_trips(ours), ", ".join(
                "%s %.2f s (%.1f, %.2fx)" % (peer, seconds, round_trips(seconds), ours / seconds)
                for peer, seconds in peer_results.items())))
    finally:
        for process in processes:
            process.terminate()
            process.wait()
        for name in os.listdir(work):
            os.unlink(os.path.join(work, name))
        os.rmdir(work)


if __name__ == "__main__":
    main()
