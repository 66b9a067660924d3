#!/usr/bin/env python3
"""What a session's end and idle sessions cost the main thread: host.exe -SERVE -FRAMESTATS at 60 frames a
second under Wine, native clients over loopback TCP (tests/e2e/load/vlload.py).

    session_end_bench.py <wine-root> <host.exe> <run-test.sh> [ends|idle, default both] [repeats, default 1]

ends: kind by kind (tests/e2e/load/session_end_kinds.py; KINDS=<name>,<name> for some of them), a session fills
    the kind to its bounds and disconnects; the host's longest piece of client work of each second after the end.
idle: 0, 256 and 1024 connected sessions that ask nothing (an IPv6 endpoint beside the IPv4 one past 1000): the
    frame chain's time a second and its median and longest a frame, the message chain, the longest pieces.
"""

import os
import re
import socket
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e", "load"))
import session_end_kinds as kinds  # noqa: E402
import vlload  # noqa: E402


def pieces(host, start, end):
    """Every (us, what) the frame stats named as a second's longest piece in the window."""
    out = []
    for at, line in list(host.lines):
        found = re.search(r'longest_work_us=(\d+) longest_work="([^"]*)"', line)
        if found and start <= at <= end:
            out.append((int(found.group(1)), found.group(2)))
    return out


def measure_ends(host, repeats):
    chosen = os.environ.get("KINDS")
    for name, build in kinds.KINDS:
        if chosen and name not in chosen.split(","):
            continue
        for attempt in range(repeats):
            s = vlload.Session(host.port, "end kinds %s" % name)
            refusals, others = kinds.fill(s, build(s))
            time.sleep(1.6)  # the second of the filling's own work passes
            closed = time.monotonic()
            s.sock.close()
            time.sleep(2.6)
            seen = pieces(host, closed, time.monotonic())
            print("%-45s refusals %s, %d other replies; after the end: %s (load %.2f)" % (
                name, refusals, others, seen, os.getloadavg()[0]), flush=True)


def frame_chain(host, start, end):
    return [float(x) for at, line in list(host.lines) if start <= at <= end
            for x in re.findall(r"\bframe_chain_us=([0-9.]+)", line)]


def measure_idle(host, repeats):
    held = []
    for count in (0, 256, 1024):
        while len(held) < count:
            port = host.port if len(held) < 1000 else host.port6
            address = ("127.0.0.1", port) if len(held) < 1000 else ("::1", port)
            held.append(vlload.Session(address, "idle %d" % len(held)))
        for attempt in range(repeats):
            time.sleep(1.0)
            start = time.monotonic()
            time.sleep(5.0)
            end = time.monotonic()
            chain = frame_chain(host, start, end)
            stat = lambda key: [float(x) for at, line in list(host.lines) if start <= at <= end
                                for x in re.findall(r"\b%s=([0-9.]+)" % key, line)]
            print("idle %4d: frame chain us a second %s (median %.0f), median a frame %s, longest a frame %s, "
                  "message chain %s, longest piece %s (load %.2f)" % (
                      count, ["%.0f" % x for x in chain], statistics.median(chain) if chain else -1,
                      stat("median_frame_chain_us"), stat("max_frame_chain_us"), stat("message_chain_us"),
                      pieces(host, start, end), os.getloadavg()[0]), flush=True)
    for s in held:
        s.sock.close()


def main():
    wine_root, host_exe, runner = sys.argv[1:4]
    # bench.sh passes every Python benchmark FRAMES_BENCH_ARGS: arguments not of this one run both parts once.
    what = sys.argv[4] if len(sys.argv) > 4 and sys.argv[4] in ("ends", "idle") else "both"
    repeats = int(sys.argv[5]) if what != "both" and len(sys.argv) > 5 and sys.argv[5].isdigit() else 1
    os.makedirs(wine_root, exist_ok=True)
    for part in ("ends", "idle") if what == "both" else (what,):
        if part == "ends":
            host = vlload.Host(wine_root, host_exe, runner, "end_measure").ready()
        else:
            host = vlload.Host(wine_root, host_exe, runner, "idle_measure", max_clients=1100).ready()
        try:
            (measure_ends if part == "ends" else measure_idle)(host, repeats)
        finally:
            host.close()


if __name__ == "__main__":
    main()
