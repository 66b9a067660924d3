"""Connection storms for host.exe -SERVE (with vlload.py): threads that connect and close in a loop, with or
without a session (Open, then Close), as fast as they can or at a rate; over loopback TCP from native Linux
clients, or on a pipe from storm_client.exe, a client under Wine in the host's own prefix.

A storm runs in a process of its own (one thread a connection loop) and reports a dict: the connections made in
the window and a second, and those that failed; the pipe storm also what the host held before and after it.
"""

import os
import re
import socket
import struct
import subprocess
import threading
import time

import vlload

CLOSE = struct.pack("<IIII", 16, vlload.c.PROTOCOL_VERSION, 0xF0000002, 2)


def one_connection(port, with_open):
    """One connection: connect, with_open: Open (its reply awaited) and Close; then the socket closes. True when
    it went as asked."""
    if with_open:
        s = vlload.Session(port, "storm", timeout=10.0)
        s.sock.sendall(CLOSE)
        s.sock.close()
        return True
    s = socket.create_connection(("127.0.0.1", port), timeout=10.0)
    s.close()
    return True


def storm_worker(port, threads, with_open, per_second, window, out):
    """threads connection loops until the window ends; per_second 0: as fast as they go, else that rate in all.
    Counts what happened inside the window."""
    counts = {"made": 0, "failed": 0}
    lock = threading.Lock()
    gap = threads / per_second if per_second else 0.0

    def loop(first_at):
        next_at = first_at
        while True:
            now = time.monotonic()
            if now >= window.end:
                return
            if gap:
                if now < next_at:
                    time.sleep(min(next_at - now, 0.05))
                    continue
                next_at = max(next_at + gap, now - 1.0)  # a thread that fell behind catches up within a second
            try:
                ok = one_connection(port, with_open)
            except (OSError, RuntimeError):
                ok = False
            if time.monotonic() >= window.start:
                with lock:
                    counts["made" if ok else "failed"] += 1

    window.ready()
    while time.monotonic() < window.start - 2.0:  # the window is fixed once every client is set up
        time.sleep(0.01)
    started = time.monotonic()
    workers = [threading.Thread(target=loop, args=(started + i * gap / threads,), daemon=True)
               for i in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    span = max(1e-9, window.end - window.start)
    out.put({"kind": "storm", "open": with_open, "threads": threads, "made": counts["made"],
             "failed": counts["failed"], "per_second": counts["made"] / span})


def storm_plan(threads, with_open, per_second=0):
    return [(storm_worker, (threads, with_open, per_second))]


PIPE = "appframe storms"


def pipe_endpoints(max_clients=600, pipe_instances=64):
    """The endpoint list of a host stormed on its pipe: the load clients' TCP endpoint and a pipe of its own."""
    return vlload.endpoint_list(max_clients).replace(
        "</Document>", "<Endpoint><Protocol>Pipe</Protocol><Scope>local</Scope><Port>%s</Port>"
        "<MaxClients>%d</MaxClients></Endpoint></Document>" % (PIPE, pipe_instances))


def run_pipe_storm(client_exe, prefix, threads, with_open, seconds, per_second=0, handles=None):
    """storm_client.exe in the host's prefix; its figures as a dict (an "error" when it did not report). handles:
    the host's handle count to wait for after the storm (default: the count before it)."""
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    run = subprocess.run(["wine", client_exe, "\\\\.\\pipe\\" + PIPE, str(threads), "1" if with_open else "0",
                          "%.2f" % seconds, "%g" % per_second] + ([str(handles)] if handles else []), env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=seconds + 120,
                         start_new_session=True)
    text = run.stdout.decode("utf-8", "replace")
    made = re.search(r"storm: connections=(\d+) failed=(\d+) seconds=([\d.]+) per_second=([\d.]+)", text)
    held = re.search(r"storm: host handles (-?\d+) -> (-?\d+), wineserver (-?\d+) -> (-?\d+) KiB", text)
    if not made or not held:
        return {"kind": "pipe storm", "error": "storm_client.exe (exit %d): %s" % (run.returncode, text[-2000:])}
    return {"kind": "pipe storm", "open": with_open, "threads": threads, "made": int(made.group(1)),
            "failed": int(made.group(2)), "per_second": float(made.group(4)),
            "handles": (int(held.group(1)), int(held.group(2))), "wineserver_kib": (int(held.group(3)),
                                                                                  int(held.group(4)))}


def pipe_storm_worker(port, client_exe, prefix, threads, with_open, per_second, handles, window, out):
    """The pipe storm over the window (port unused: the pipe is the prefix's)."""
    window.ready()
    while time.monotonic() < window.start - 2.0:
        time.sleep(0.01)
    out.put(run_pipe_storm(client_exe, prefix, threads, with_open, max(1.0, window.end - time.monotonic()),
                           per_second, handles))


def pipe_storm_plan(client_exe, prefix, threads, with_open, per_second=0, handles=None):
    return [(pipe_storm_worker, (client_exe, prefix, threads, with_open, per_second, handles))]
