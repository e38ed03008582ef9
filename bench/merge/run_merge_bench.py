"""Mail-merge benchmark: quillpost-cli send --merge beside Python's email and
smtplib doing the same in one process (python_merge.py).

Usage: run_merge_bench.py BIN_FOLDER [ROWS] [ROUNDS]

BIN_FOLDER holds quillpost-cli of a Release build (build-release/bin). Both
send the integration fixture's page with its two pictures and the 200 kB
attachment (269 kB a message), the name HTML-escaped into the page, the subject
and an https List-Unsubscribe filled per row, one transaction per row, to
Postfix's smtp-sink on 127.0.0.1 (10,000 rows by default). Printed: messages
per second of each, quillpost-cli's time as a share of Python's (the target
is 0.3 or less), and quillpost-cli's peak memory for a tenth of the rows and
for all of them (flat in the number of rows). Wall times are medians over the
rounds.
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
INTEGRATION = os.path.join(HERE, "..", "..", "tests", "integration")
sys.path.insert(0, INTEGRATION)
from loopback import free_port, wait_for_port  # noqa: E402


def timed(args, cwd):
    start = time.perf_counter()
    result = subprocess.run(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (args[0], result.returncode, result.stderr.decode(errors="replace")))
    return time.perf_counter() - start


def peak_memory_kb(args, cwd):
    """The peak resident size of one run, read from its own rusage."""
    wrapper = ("import resource, subprocess, sys\n"
               "subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)\n"
               "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    out = subprocess.run([sys.executable, "-c", wrapper] + args, cwd=cwd, check=True, capture_output=True)
    return int(out.stdout.decode().strip())


def write_list(path, rows):
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write("email,name\r\n")
        for n in range(rows):
            name = "Reader %d" % n if n % 7 else 'R&D <team> "%d"' % n
            out.write('r%06d@example.test,"%s"\r\n' % (n, name.replace('"', '""')))


def main():
    bin_folder = os.path.abspath(sys.argv[1])
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    cli = os.path.join(bin_folder, "quillpost-cli")
    if not shutil.which("smtp-sink"):
        sys.exit("smtp-sink (postfix) is not installed")
    work = tempfile.mkdtemp(prefix="quillpost-merge-bench-")
    sink = None
    try:
        subprocess.run([sys.executable, os.path.join(INTEGRATION, "make_fixture.py"), work], check=True)
        with open(os.path.join(work, "newsletter.html"), encoding="utf-8") as source:
            page = source.read().replace("<h1>Spring news</h1>", "<h1>Spring news</h1>\n<p>Dear {{name}},</p>")
        with open(os.path.join(work, "newsletter.html"), "w", encoding="utf-8") as out:
            out.write(page)
        write_list(os.path.join(work, "list.csv"), rows)
        write_list(os.path.join(work, "tenth.csv"), max(1, rows // 10))
        port = free_port()
        sink = subprocess.Popen(["smtp-sink", "-c", "127.0.0.1:%d" % port, "1000"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_port(port, "smtp-sink")

        def quillpost(list_name):
            return [cli, "send", "--merge", list_name, "--source", "newsletter.html", "--attach", "prices.bin",
                    "--subject", "Spring news for {{name}}", "--from", "Bench <bench@quillpost.test>",
                    "--unsubscribe-url", "https://quillpost.test/u?e={{email}}", "--server", "127.0.0.1",
                    "--port", str(port), "--pause", "0", "--quiet"]

        python = [sys.executable, os.path.join(HERE, "python_merge.py"), "127.0.0.1", str(port), work,
                  os.path.join(work, "list.csv"), os.path.join(work, "prices.bin")]
        ours, theirs = [], []
        for _ in range(rounds):
            ours.append(timed(quillpost("list.csv"), work))
            theirs.append(timed(python, work))
        ours_time, their_time = statistics.median(ours), statistics.median(theirs)
        print("%d personalised messages of the 269 kB page, one transaction each, to smtp-sink:" % rows)
        print("  quillpost-cli send --merge: %.2f s, %.0f messages/s" % (ours_time, rows / ours_time))
        print("  Python email + smtplib:     %.2f s, %.0f messages/s" % (their_time, rows / their_time))
        print("  time ratio quillpost/Python: %.3f (target <= 0.3)" % (ours_time / their_time))
        small = peak_memory_kb(quillpost("tenth.csv"), work)
        large = peak_memory_kb(quillpost("list.csv"), work)
        print("  peak memory of quillpost-cli: %d kB for %d rows, %d kB for %d rows" %
              (small, max(1, rows // 10), large, rows))
    finally:
        if sink:
            sink.terminate()
            sink.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
