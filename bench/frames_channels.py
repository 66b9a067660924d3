"""Table (q) of frames_bench.py: a client flooding requests, or heavy sessions, over each channel beside a watcher.

(q) the same load over loopback TCP (native Linux clients), over the server's pipe and over the in-process channel
    (channel_load.exe, a client under Wine in the host's prefix; the in-process session goes through the host's
    velalink_inproc_relay.dll add-on, one session): a client repeating the waypoints' facility list (2000 rounds
    outstanding, as many as its connection lets wait for the main thread) or a ground grid of 100 points (1000),
    each followed by a Test; 16 heavy sessions (4 requests of 255 STRING256 datums every visual frame, all read;
    one on the in-process channel). Beside a watcher over TCP (10 datums every visual frame, a Test every 0.1 s):
    the host's frames a second and the watcher's replies a second (the platform figure beside both is the 60
    asked for), its longest gap (frames), its Tests' p50 and p99, the main thread's time a second in the frame and
    message chains less the watcher's alone, and the load's rounds (or answers) a second.
"""

import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "load"))
import frames_budgets  # noqa: E402
import paths  # noqa: E402
import vlload  # noqa: E402

# The default pipe, which the in-process relay opens its sessions on, beside the watcher's TCP endpoint.
PIPE_ENDPOINT = ("<Endpoint><Protocol>Pipe</Protocol><Scope>local</Scope><Port>0</Port><MaxClients>64</MaxClients>"
                 "</Endpoint></Document>")
ROWS = (
    # (channel, kind, sessions, outstanding)
    ("TCP", "facilities", 1, 2000), ("TCP", "ground", 1, 1000), ("TCP", "heavy", 16, 0),
    ("pipe", "facilities", 1, 2000), ("pipe", "ground", 1, 1000), ("pipe", "heavy", 16, 0),
    ("inproc", "facilities", 1, 2000), ("inproc", "ground", 1, 1000), ("inproc", "heavy", 1, 0),
)
TARGET_RTT_P99 = 0.05  # the watcher's Tests: within 3 frames


def channel_worker(port, client_exe, prefix, channel, kind, sessions, outstanding, window, out):
    """channel_load.exe over the window (port unused: the pipes are the prefix's)."""
    window.ready()
    while time.monotonic() < window.start - 1.0:
        time.sleep(0.01)
    seconds = max(1.0, window.end - time.monotonic())
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    run = subprocess.run(["wine", client_exe, channel, kind, str(sessions), "%.2f" % seconds, str(outstanding or 1)],
                         env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=seconds + 120, start_new_session=True)
    text = run.stdout.decode("utf-8", "replace")
    found = re.search(r"load: sessions=(\d+) rounds=(\d+) replies=(\d+) bytes=(-?\d+) seconds=([\d.]+) "
                      r"exceptions=(\d+) closed=(\d+)", text)
    if not found:
        out.put({"kind": "channel", "error": "channel_load.exe (exit %d): %s" % (run.returncode, text[-2000:])})
        return
    sessions_made, rounds, replies, _, took, exceptions, closed = (float(v) for v in found.groups())
    out.put({"kind": "channel", "sessions": int(sessions_made), "rounds_per_second": rounds / took,
             "replies_per_second": replies / took, "exceptions": int(exceptions), "closes": int(closed)})


def heavy_plan(n):
    return vlload.sessions_plan(n, "heavy", 4, per_process=8)


def table_q(hosts, seconds):
    print("\n(q) a client flooding requests, and heavy sessions, over TCP, the pipe and the in-process channel, beside "
          "a watcher over TCP (10 datums every visual frame, a Test every 0.1 s); targets: host >= %g frames/s, "
          "watcher >= %g replies/s, gap <= %g frames, its Tests' p99 <= %.0f ms" % (
              frames_budgets.TARGET_FPS, frames_budgets.TARGET_WATCHER, frames_budgets.TARGET_GAP,
              TARGET_RTT_P99 * 1000))
    hosts.stop()  # this table's host has the default pipe and the relay
    bin_dir = os.path.dirname(os.path.abspath(hosts.host_exe))
    relay = "Z:" + os.path.join(bin_dir, "velalink_inproc_relay.dll").replace("/", "\\")
    host = vlload.Host(hosts.wine_root, hosts.host_exe, hosts.runner, "frames_channels",
                       arguments=['-LOAD:%s' % relay],
                       endpoints=vlload.endpoint_list().replace("</Document>", PIPE_ENDPOINT))
    client = os.path.join(bin_dir, "channel_load.exe")
    watcher = vlload.periodic_plan(1, 10, test_every=0.1)
    try:
        if not host.wait_ready():
            print("   the host did not come up:\n" + host.text())
            return
        print("%-7s %-11s %8s %10s %9s %9s %9s %11s %12s  %s" % (
            "channel", "load", "host fps", "watcher/s", "gap (fr)", "Test p50", "Test p99", "main us/s",
            "load a sec", "longest piece (us, what)"))
        base = None
        for channel, kind, sessions, outstanding in (("-", "watcher", 0, 0),) + ROWS:
            if channel == "-":
                plan = []
            elif channel == "TCP":
                plan = heavy_plan(sessions) if kind == "heavy" else [(paths.repeat_worker, (kind, outstanding))]
            else:
                plan = [(channel_worker, (client, host.prefix, channel, kind, sessions, outstanding))]
            start, end, reports = vlload.run_clients(host.port, watcher + plan, seconds, warm=3.0)
            window = (start + 1.0, end + 0.5)
            fps = host.frames_per_second(start, end + 0.5)
            w = vlload.merge_periodic(reports) or {"slowest": 0.0, "gap_frames": 0.0, "rtt_p50": 0.0, "rtt_p99": 0.0}
            main_us = frames_budgets.main_thread_us(host, *window)
            if base is None:
                base = main_us
            others = [r for r in reports if r.get("kind") != "periodic"]
            rate = sum(r.get("rounds_per_second", 0.0) if kind != "heavy" else r.get("replies_per_second", 0.0)
                       for r in others)
            missed = [name for name, ok in (("host fps", fps >= frames_budgets.TARGET_FPS),
                                            ("watcher", w["slowest"] >= frames_budgets.TARGET_WATCHER),
                                            ("gap", w["gap_frames"] <= frames_budgets.TARGET_GAP),
                                            ("Test p99", w["rtt_p99"] <= TARGET_RTT_P99)) if not ok]
            work = vlload.longest_work(host, *window)
            problems = vlload.errors(reports) + ["%s %s" % (k, r[k]) for r in others
                                                 for k in ("closes", "exceptions") if r.get(k)]
            print("%-7s %-11s %8.1f %10.1f %9.1f %9.1f %9.1f %11.0f %12s  %d %s  %s  %s%s" % (
                channel, kind if not sessions or sessions == 1 else "%d %s" % (sessions, kind), fps, w["slowest"],
                w["gap_frames"], w["rtt_p50"] * 1000, w["rtt_p99"] * 1000, main_us - base,
                "%.0f %s" % (rate, "answers" if kind == "heavy" else "rounds") if plan else "-", work[0], work[1],
                frames_budgets.load(), "targets met" if not missed else "missed: " + ", ".join(missed),
                "  " + "; ".join(problems) if problems else ""), flush=True)
    finally:
        host.close()
