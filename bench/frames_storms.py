"""Table (g) of frames_bench.py: connection storms beside a watcher.

(g) storms of 200, 1000 and 2000 connections a second, without a byte sent and with a session each (Open, Close),
    over loopback TCP from native Linux clients and on a pipe from storm_client.exe (a client under Wine in the
    host's prefix), beside a watcher (one session, 10 datums every visual frame, native, over TCP): the host's
    frames a second (the rate asked for is 60), the watcher's replies a second and longest gap (in frames), the
    connections a second the storm made, and the main thread's time per connection: its time in the frame and
    message chains (the host's frame stats) a second, less that of the watcher alone, over the connections a
    second.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "load"))
import storms  # noqa: E402
import vlload  # noqa: E402

RATES = (200, 1000, 2000)
THREADS = 16


def main_thread_us_a_second(host, start, end):
    """The host's frame-chain and message-chain time a second over the window, in microseconds."""
    total, lines = 0.0, 0
    for at, line in list(host.lines):
        if start <= at <= end and "frame stats:" in line:
            fields = dict(part.split("=", 1) for part in line.split() if "=" in part)
            total += float(fields.get("frame_chain_us", 0)) + float(fields.get("message_chain_us", 0))
            lines += 1
    return total / max(1, lines)


def storm_row(host, plan, seconds):
    start, end, reports = vlload.run_clients(host.port, plan, seconds)
    fps = host.frames_per_second(start, end + 0.5)
    watched = vlload.merge_periodic(reports)
    made = sum(r.get("per_second", 0.0) for r in reports if r.get("kind") in ("storm", "pipe storm"))
    return fps, watched, made, main_thread_us_a_second(host, start + 1.0, end + 0.5), vlload.errors(reports)


def table_g(hosts, seconds):
    print("\n(g) connection storms beside a watcher (10 datums every visual frame); %s" % load())
    hosts.stop()  # this table's host has a pipe of its own
    host = vlload.Host(hosts.wine_root, hosts.host_exe, hosts.runner, "frames_storms",
                       endpoints=storms.pipe_endpoints())
    client = os.path.join(os.path.dirname(hosts.host_exe), "storm_client.exe")
    try:
        if not host.wait_ready():
            print("   the host did not come up:\n" + host.text())
            return
        watcher = vlload.periodic_plan(1, 10)
        fps, alone, _, quiet_us, errors = storm_row(host, watcher, seconds)
        print("%-5s %-5s %6s %8s %10s %9s %11s %13s" % ("on", "Open", "asked", "host fps", "watcher/s", "gap (fr)",
                                                      "made a sec", "main us/conn"))
        print("%-5s %-5s %6s %8.1f %10.1f %9.1f %11s %13s   (the watcher alone; main thread %.0f us a second)"
              % ("-", "-", "-", fps, alone["slowest"], alone["gap_frames"], "-", "-", quiet_us))
        for channel in ("TCP", "pipe"):
            for with_open in (False, True):
                for rate in RATES:
                    if channel == "TCP":
                        processes = (rate + 999) // 1000  # a Python process makes about 1,500 a second at most
                        plan = storms.storm_plan(THREADS, with_open, rate / processes) * processes
                    else:
                        plan = storms.pipe_storm_plan(client, host.prefix, THREADS, with_open, rate)
                    fps, watched, made, main_us, errors = storm_row(host, watcher + plan, seconds)
                    per_connection = (main_us - quiet_us) / made if made else 0.0
                    print("%-5s %-5s %6d %8.1f %10.1f %9.1f %11.0f %13.1f%s" % (
                        channel, "yes" if with_open else "no", rate, fps, watched["slowest"] if watched else 0.0,
                        watched["gap_frames"] if watched else 0.0, made, per_connection,
                        "   errors: %s" % errors if errors else ""), flush=True)
        print("   ratios: the host's frames against the 60 asked for; the watcher against its rate alone; %s"
              % load())
    finally:
        host.close()


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()
