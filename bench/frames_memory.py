#!/usr/bin/env python3
"""Slow readers against the host's memory bound: host.exe -SERVE -FRAMESTATS under Wine, native Linux clients over
loopback TCP (tests/e2e/load/slow_readers.py).

    frames_memory.py <wine-root> <host.exe> <run-test.sh> [window seconds, default 16]

(m) for 32, 128 and 255 slow readers (a 4 KiB receive buffer, one byte read a second, a 61,480-byte answer asked
    for at every visual frame) beside a watcher (10 datums every frame), each row on a host of its own: the host's
    memory at the start, at its peak and after the readers were closed, what the transport held for its clients
    at most against its bound (256 MiB, the host's velalink_held_kib), the watcher's replies a second against the
    host's frames a second, and the readers closed. Run from frames_bench.py as table m, or by itself.
(r) rounds of table (e)'s rows on one host: a writer changing 8192 bytes 60 times a second beside 32 sessions of
    500 changed-only on-set requests of the area (the "moved" row answers every request at every write), closed
    after each round: the host's memory and what the transport holds after each round, against the start. What
    the sessions made is given back when they end if later rounds end where the first did.

    frames_memory.py <wine-root> <host.exe> <run-test.sh> [window seconds] [tables, default m]
"""

import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "load"))
import slow_readers  # noqa: E402
import vlload  # noqa: E402

BOUND_KIB = 256 * 1024


def held_kib_peak(host, start, end):
    peak = 0
    for at, line in list(host.lines):
        if start <= at <= end and "velalink_held_kib=" in line:
            peak = max(peak, int(line.rsplit("velalink_held_kib=", 1)[1].split()[0]))
    return peak


def run_sampled(host, plan, window, sampled_after, settle):
    """The clients' run (vlload.run_clients) with the host's largest resident memory sampled until sampled_after
    seconds past the window, then settle seconds of rest: (its start, the run's result, the peak KiB)."""
    peak = {}
    sampler = threading.Thread(target=lambda: peak.setdefault(
        "kib", slow_readers.sample_memory(host, time.monotonic() + window + sampled_after)), daemon=True)
    sampler.start()
    began = time.monotonic()
    result = vlload.run_clients(host.port, plan, window)
    sampler.join()
    time.sleep(settle)
    return began, result, peak["kib"]


def one_row(wine_root, host_exe, runner, readers, window):
    host = slow_readers.TracedHost(wine_root, host_exe, runner, "frames_memory_%d" % readers,
                                   max_clients=readers + 8)
    try:
        if not host.wait_ready():
            raise RuntimeError("the host did not come up:\n" + host.text())
        time.sleep(1.0)
        start_kib = host.memory_kib()[0]
        per_process = 64
        plan = vlload.periodic_plan(1, 10)
        left = readers
        while left > 0:
            plan.append((slow_readers.slow_reader_worker, (min(per_process, left),)))
            left -= per_process
        began, (start, end, reports), peak_kib = run_sampled(host, plan, window, 20, 5.0)
        after_kib = host.memory_kib()[0]
        watched = vlload.merge_periodic(reports) or {"slowest": 0.0, "lost": 1}
        closed = sum(r.get("closed", 0) for r in reports if r.get("kind") == "slow")
        return {"readers": readers, "start": start_kib, "peak": peak_kib, "after": after_kib,
                "held": held_kib_peak(host, began, end), "watcher": watched["slowest"], "lost": watched["lost"],
                "fps": host.frames_per_second(start, end), "closed": closed, "traced": host.over_limit_closes(),
                "running": host.process.poll() is None, "errors": vlload.errors(reports),
                "load": os.getloadavg()[0]}
    finally:
        host.close()


def table_m(wine_root, host_exe, runner, window=16.0):
    print("\n(m) slow readers (4 KiB receive buffer, 1 byte a second, 61,480-byte answers every frame) beside a "
          "watcher of 10 datums; %.0f s each, a host each; the bound 256 MiB" % window, flush=True)
    print("   readers | host MiB: start  peak  after close (kept) | held at most MiB (of the bound) | "
          "watcher replies/s (host fps) | closed, traced | load")
    for readers in (32, 128, 255):
        r = one_row(wine_root, host_exe, runner, readers, window)
        print("   %7d | %16.0f %5.0f %6.0f (%+5.0f)      | %8.1f (%3.0f%%)             | %8.1f (%4.1f)            "
              "| %3d, %3d       | %.1f%s" % (
                  r["readers"], r["start"] / 1024, r["peak"] / 1024, r["after"] / 1024,
                  (r["after"] - r["start"]) / 1024, r["held"] / 1024, 100.0 * r["held"] / BOUND_KIB, r["watcher"],
                  r["fps"], r["closed"], r["traced"], r["load"],
                  "" if r["running"] and not r["errors"] and not r["lost"] else
                  "  HOST ENDED OR WATCHER LOST: %s" % r["errors"]), flush=True)


# Table (r)'s rows: (label, the readers' pieces, what each write changes), as table (e) has them.
ROUND_ROWS = (
    ("same", "onset", ()),
    ("moved", "onset_split", ("inside", "outside", "epsilon")),
)


def held_kib_now(host):
    """The transport's held bytes (KiB) on the host's last frame-stats line."""
    for _, line in reversed(list(host.lines)):
        if "velalink_held_kib=" in line:
            return int(line.rsplit("velalink_held_kib=", 1)[1].split()[0])
    return -1


def table_r(wine_root, host_exe, runner, window=8.0, rounds=3, sessions=32):
    print("\n(r) rounds of %d sessions of 500 changed-only on-set requests beside a writer of 8192 bytes 60 times a "
          "second, %.0f s a round, closed after each; one host" % (sessions, window), flush=True)
    print("   row    round | host MiB after (from the start) | peak MiB | held KiB: at most  after | "
          "answers/s read | exceptions | load")
    host = slow_readers.TracedHost(wine_root, host_exe, runner, "frames_memory_rounds", max_clients=sessions + 8)
    try:
        if not host.wait_ready():
            raise RuntimeError("the host did not come up:\n" + host.text())
        time.sleep(1.0)
        start_kib = host.memory_kib()[0]
        print("   start        | %6.1f" % (start_kib / 1024), flush=True)
        for label, what, changes in ROUND_ROWS:
            for k in range(rounds):
                plan = vlload.sessions_plan(sessions, what, 500, per_process=8) + [
                    (vlload.changing_writer_worker, (60, changes))]
                # After the window: the sessions' ends and a frame-stats line after them.
                began, (_, end, reports), peak_kib = run_sampled(host, plan, window, 6, 4.0)
                after_kib = host.memory_kib()[0]
                answers = sum(r.get("replies_per_second", 0.0) for r in reports if r.get("kind") == what)
                exceptions = sum(r.get("exceptions", 0) for r in reports)
                print("   %-6s %5d | %6.1f (%+6.1f)                 | %8.1f | %14d %6d | %14.0f | %10d | %.1f%s" % (
                    label, k + 1, after_kib / 1024, (after_kib - start_kib) / 1024, peak_kib / 1024,
                    held_kib_peak(host, began, end), held_kib_now(host), answers, exceptions, os.getloadavg()[0],
                    "" if host.process.poll() is None and not vlload.errors(reports) else
                    "  HOST ENDED OR ERRORS: %s" % vlload.errors(reports)), flush=True)
    finally:
        host.close()


if __name__ == "__main__":
    window = float(sys.argv[4]) if len(sys.argv) > 4 else None
    tables = sys.argv[5] if len(sys.argv) > 5 else "m"
    if "m" in tables:
        table_m(*sys.argv[1:4], **({"window": window} if window else {}))
    if "r" in tables:
        rounds = int(os.environ.get("FRAMES_MEMORY_ROUNDS", "3"))
        table_r(*sys.argv[1:4], rounds=rounds, **({"window": window} if window else {}))
