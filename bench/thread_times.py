#!/usr/bin/env python3
"""Per-thread processor time of a Wine program and of its wineserver over a window, from /proc.

    thread_times.py <program> [window s, default 2] [processes, default 1] [prefix path part, default: here]

Waits for the newest process of the program (host.exe, write_floor_server.exe) whose WINEPREFIX holds the path
part (other worktrees' runs are not ours), then, until
it ends, reads every thread's user and system time each window and prints the threads that ran (their name
from /proc, user and system ms a second, and the times a second it gave up the processor to wait) busiest first, and the wineserver of the same WINEPREFIX alike; then
waits for the next such process, as many as asked. Wine threads are Linux threads: the send threads are those
of about equal share.
"""

import os
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")


def find(name, within):
    """The newest process running the program: Wine names it by the program's file (15 characters at most)."""
    best = None
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % pid) as f:
                comm = f.read().strip()
        except OSError:
            continue
        if comm == name[:15] and within in (prefix_of(int(pid)) or b"") and (best is None or int(pid) > best):
            best = int(pid)
    return best


def prefix_of(pid):
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            for item in f.read().split(b"\0"):
                if item.startswith(b"WINEPREFIX="):
                    return item[len(b"WINEPREFIX="):]
    except OSError:
        pass
    return None


def wineserver_of(pid):
    want = prefix_of(pid)
    for other in os.listdir("/proc"):
        if not other.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % other) as f:
                if not f.read().strip().startswith("wineserver"):
                    continue
        except OSError:
            continue
        if prefix_of(int(other)) == want:
            return int(other)
    return None


def threads(pid):
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                stat = f.read()
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                comm = f.read().strip()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        switches = 0
        try:
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        switches = int(line.split()[1])
        except OSError:
            pass
        out[int(tid)] = (comm, int(fields[11]), int(fields[12]), switches)  # utime, stime, waits
    return out


def report(label, before, after, seconds):
    rows = []
    for tid, (comm, u, s, w) in after.items():
        _, u0, s0, w0 = before.get(tid, (comm, u, s, w))
        du, ds = (u - u0) * 1000.0 / TICK / seconds, (s - s0) * 1000.0 / TICK / seconds
        if du + ds > 0:
            rows.append((du + ds, tid, comm, du, ds, (w - w0) / seconds))
    rows.sort(reverse=True)
    total_u = sum(r[3] for r in rows)
    total_s = sum(r[4] for r in rows)
    print("%s: user %.0f sys %.0f ms/s in %d threads" % (label, total_u, total_s, len(rows)))
    for _, tid, comm, du, ds, waits in rows[:12]:
        print("    %-8d %-16s user %6.1f sys %6.1f ms/s, waits %6.0f/s" % (tid, comm, du, ds, waits))


def main():
    name = sys.argv[1]
    window = float(sys.argv[2]) if len(sys.argv) > 2 else 2
    processes = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    within = os.fsencode(sys.argv[4] if len(sys.argv) > 4 else os.getcwd())
    seen = set()
    for _ in range(processes):
        pid = None
        for _ in range(6000):
            pid = find(name, within)
            if pid and pid not in seen:
                break
            pid = None
            time.sleep(0.1)
        if not pid:
            sys.exit("no process with %s" % name)
        seen.add(pid)
        server = wineserver_of(pid)
        a, sa, start = threads(pid), threads(server) if server else {}, time.time()
        while os.path.exists("/proc/%d/task" % pid):
            time.sleep(window)
            try:
                b, sb = threads(pid), threads(server) if server else {}
            except OSError:
                break
            now = time.time()
            print("--- t=%.0f load average %.2f %.2f %.2f" % ((now,) + os.getloadavg()))
            report("%s pid %d" % (name, pid), a, b, now - start)
            if server:
                report("wineserver pid %d" % server, sa, sb, now - start)
            sys.stdout.flush()
            a, sa, start = b, sb, now


if __name__ == "__main__":
    main()
