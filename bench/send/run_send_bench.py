"""Send benchmark: quillpost-cli send beside curl, through Postfix's smtp-sink.

Usage: run_send_bench.py BIN_FOLDER [ROUNDS]

BIN_FOLDER holds quillpost-cli and bench_parse_recipients of a Release build,
for example build-release/bin. Everything runs on 127.0.0.1:

- two messages, a small plain-text one and an HTML page with two pictures and
  a 200 kB attachment (269 kB), each to 95 recipients by quillpost-cli send
  and by curl (--mail-rcpt for each), the same message file and the same
  recipients, in alternating rounds;
- the page to 10,000 recipients by quillpost-cli (106 connections, pause 0),
  beside 106 times its 95-recipient time;
- peak memory of quillpost-cli send for attachments of 1 MB and 64 MB (it
  streams the file, so the peak should not grow with the message);
- parsing a 10 MB recipient field (bench_parse_recipients).
Wall times are medians over the rounds.
"""

import os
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
sys.path.insert(0, INTEGRATION)
from loopback import free_port, wait_for_port  # noqa: E402


def timed(args):
    """Runs args; returns its wall time in seconds."""
    start = time.perf_counter()
    result = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (args[0], result.returncode, result.stderr.decode(errors="replace")))
    return elapsed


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

        addresses, _ = address_fields(95)

        def curl_args(message):
            args = ["curl", "--silent", "--show-error", "smtp://127.0.0.1:%d" % port, "--mail-from",
                    "bench@quillpost.test", "--upload-file", message]
            for address in addresses:
                args += ["--mail-rcpt", address]
            return args

        medians = {}
        for name, message_args in kinds:
            ours95, theirs = quillpost_args(cli, message_args, port, 95), curl_args(messages[name])
            our_times, curl_times = [], []
            for _ in range(rounds):
                our_times.append(timed(ours95))
                curl_times.append(timed(theirs))
            medians[name] = (statistics.median(our_times), statistics.median(curl_times))
        page_args = kinds[1][1]
        curl = curl_args(messages["page"])
        ours10k = quillpost_args(cli, page_args, port, 10_000)
        big = statistics.median([timed(ours10k) for _ in range(max(1, rounds // 3))])

        memory = {}
        for megabytes in (1, 64):
            path = os.path.join(work, "attachment-%d.bin" % megabytes)
            with open(path, "wb") as out:
                for _ in range(megabytes):
                    out.write(os.urandom(1 << 20))
            memory[megabytes] = peak_memory_kb(quillpost_args(cli, ["--source", source, "--attach", path], port, 95))
        curl_memory = peak_memory_kb(curl)

        parse = subprocess.run([os.path.join(bin_folder, "bench_parse_recipients")], check=True,
                               capture_output=True, text=True).stdout.strip()

        print("%d rounds; medians of wall time per run; quillpost-cli composes the message, curl sends the file"
              % rounds)
        for name, _ in kinds:
            ours, theirs = medians[name]
            size_kb = os.path.getsize(messages[name]) / 1024
            print("%-5s message (%3.0f kB), 95 recipients: quillpost-cli send %6.1f ms, curl %6.1f ms (%.2fx)"
                  % (name, size_kb, ours * 1e3, theirs * 1e3, ours / theirs))
        print("page message, 10000 recipients (106 connections): quillpost-cli send %.1f ms, %.2fx of 106 times "
              "its 95-recipient time" % (big * 1e3, big / (106 * medians["page"][0])))
        print("peak memory of quillpost-cli send: %d kB with a 1 MB attachment, %d kB with 64 MB (curl: %d kB)"
              % (memory[1], memory[64], curl_memory))
        print(parse)
    finally:
        if sink:
            sink.send_signal(signal.SIGTERM)
            sink.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
