"""Ports on 127.0.0.1 for the servers the integration tests and benchmarks start."""

import errno
import fcntl
import os
import random
import socket
import sys
import tempfile
import time


def _unreserved_range():
    # Below the kernel's ephemeral range no outgoing connection can take the
    # port between our check and the server's own bind.
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as ports:
            low = int(ports.read().split()[0])
    except (OSError, ValueError, IndexError):
        low = 32768
    return (20000, low) if low > 21000 else (low // 2, low)


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def free_port(owner=None):
    """A port nobody listens on, kept for OWNER (a process id) while it lives.

    Tests run in parallel and each starts servers on ports it picked before;
    a record per port under one lock keeps two of them from picking the same."""
    owner = owner or os.getpid()
    folder = os.path.join(tempfile.gettempdir(), "quillpost-test-ports-%d" % os.getuid())
    os.makedirs(folder, mode=0o700, exist_ok=True)
    low, high = _unreserved_range()
    with open(os.path.join(folder, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        for _ in range(1000):
            port = random.randrange(low, high)
            record = os.path.join(folder, str(port))
            try:
                with open(record) as held:
                    if _alive(int(held.read() or 0)):
                        continue
            except FileNotFoundError:
                pass
            except ValueError:
                pass
            with socket.socket() as probe:
                try:
                    probe.bind(("127.0.0.1", port))
                except OSError as error:
                    if error.errno in (errno.EADDRINUSE, errno.EACCES):
                        continue
                    raise
            with open(record, "w") as held:
                held.write(str(owner))
            return port
    raise RuntimeError("no free port on 127.0.0.1 between %d and %d" % (low, high))


def wait_for_port(port, what="a server"):
    for _ in range(100):
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return
        time.sleep(0.1)
    raise RuntimeError("%s did not start on port %d" % (what, port))


if __name__ == "__main__":
    # From a shell script: loopback.py OWNER_PID prints a port kept for it.
    print(free_port(int(sys.argv[1]) if len(sys.argv) > 1 else os.getppid()))
