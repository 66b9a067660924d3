#!/usr/bin/env python3
"""The wineserver requests behind the host's writes and the floor server's, counted from a trace.

    server_requests.py <wine-root> <host.exe> <run-test.sh> [clients, default 1024] [datums, default 10]
                       [seconds, default 4] [runs, default "host floor"]

Runs the host (-SERVE, every client asking that many float64 datums every visual frame, as frames_bench (c)
does) and then write_floor_server.exe with the same clients and message size, each with WINEDEBUG=+server (the
wineserver then prints every request it is asked), read by the same native readers. Over the measuring window
it counts the requests by name and by thread, and per write call (send_socket): what a host's write costs the
wineserver beyond the floor's. The trace slows both many times over: the counts tell, the rates do not.
"""

import collections
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "load"))
import frames_bench  # noqa: E402
import vlload  # noqa: E402
import write_floor  # noqa: E402

# A request as the wineserver traces it: "<thread id>: <request>( <fields> )"; its answer reads
# "<thread id>: <request>() = <status> { ... }".
REQUEST = re.compile(r"^([0-9a-f]{4}): ([a-z_]+)\((?!\) = )")
WRITE = "send_socket"


def count(lines, since, until):
    """Requests in the window: by name, and by thread and name."""
    names, threads = collections.Counter(), collections.defaultdict(collections.Counter)
    for at, line in lines:
        found = REQUEST.match(line) if since <= at <= until else None
        if found:
            names[found.group(2)] += 1
            threads[found.group(1)][found.group(2)] += 1
    return names, threads


def report(title, names, threads):
    writes = names.get(WRITE, 0)
    print("%s: %d requests, %d write calls (%s)" % (title, sum(names.values()), writes, WRITE))
    for name, n in names.most_common(12):
        print("    %-28s %8d  %6.2f a write" % (name, n, n / writes if writes else 0))
    print("    by thread (w: makes write calls):")
    for thread, counter in sorted(threads.items(), key=lambda t: -sum(t[1].values()))[:10]:
        top = ", ".join("%s %d" % item for item in counter.most_common(4))
        print("    %s%s %8d  %6.2f a write  %s" % (thread, "w" if counter.get(WRITE) else " ", sum(counter.values()),
                                                  sum(counter.values()) / writes if writes else 0, top))


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    wine_root, host_exe, runner = sys.argv[1:4]
    clients = int(sys.argv[4]) if len(sys.argv) > 4 else 1024
    datums = int(sys.argv[5]) if len(sys.argv) > 5 else 10
    seconds = float(sys.argv[6]) if len(sys.argv) > 6 else 4.0
    runs = (sys.argv[7] if len(sys.argv) > 7 else "host floor").split()
    os.environ["WINEDEBUG"] = "+server"  # the runner passes it on; the prefix's wineserver starts with it
    print("%d clients x %d datums, %.0f s a run, %s" % (clients, datums, seconds, frames_bench.load()))
    for run in runs:
        if run == "host":
            server = vlload.Host(wine_root, host_exe, runner, "server_requests", max_clients=clients + 64).ready()
            plan = vlload.periodic_plan(clients, datums)
            ports = frames_bench.ports_for(server, clients)
        else:
            floor_exe = os.path.join(os.path.dirname(os.path.abspath(host_exe)), "write_floor_server.exe")
            server = write_floor.FloorServer(wine_root, floor_exe, runner, "server_requests_floor", clients,
                                             frames_bench.reply_bytes(datums), 4)
            if not server.wait_ready():
                server.close()
                raise RuntimeError("the floor server did not come up:\n" + server.text()[-400:])
            plan, ports = write_floor.floor_plan(clients), server.port
        try:
            start, end, reports = vlload.run_clients(ports, plan, seconds)
            errors = vlload.errors(reports)
            lines = list(server.lines)
        finally:
            server.close()
        report("%s (%s)" % (run, "; ".join(errors) if errors else "every client served"),
               *count(lines, start + 1.0, end))
    return 0


if __name__ == "__main__":
    sys.exit(main())
