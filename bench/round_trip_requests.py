#!/usr/bin/env python3
"""The wineserver requests of one round trip: the host's threads against the second-thread echo's.

    round_trip_requests.py <wine-root> <run-test.sh> <bin folder> [only, default "ping-pong, 1 client"]
                           [seconds per measurement, default 0.5]

Runs wire_bench.exe (one round of the measurements whose name holds `only`) with WINEDEBUG=+server: the
wineserver then prints every request of the bench, its echo child and the host. A connection is a handle a
process both reads and writes (a socket's recv_socket/send_socket, a pipe's read/write); each thread that
read or wrote one is shown with its requests per round trip (its reads or writes on them, whichever more),
by name. The host's main thread, which does no I/O of its own, is shown per write of all the host's
connections. The trace slows everything many times over: the counts tell, the rates do not.

Then one round trip of each, hop by hop, in the order the wineserver took the requests: the host's from one
write on a measured connection to the next (the host's and the client's requests), and the second-thread
echo's from one hand-over (send_message) of its reading thread to the next (the echo's and the client's).
"""

import collections
import os
import re
import subprocess
import sys

REQUEST = re.compile(r"^([0-9a-f]{4}): ([a-z_]+)\((?!\) = )(.*)$")
REPLY_PID = re.compile(r"^([0-9a-f]{4}): (new_process|init_first_thread)\(\) = 0 \{.*?pid=([0-9a-f]{4})")
NEW_THREAD = re.compile(r"^([0-9a-f]{4}): new_thread\(\) = 0 \{ tid=([0-9a-f]{4})")
IMAGE = re.compile(r'L"[^"]*\\([A-Za-z0-9_]+\.exe)')
HANDLE = re.compile(r"async=\{handle=([0-9a-f]{4})")
READS, WRITES = {"recv_socket", "read"}, {"send_socket", "write"}
# A handle with fewer writes is no measured connection (the host's start has a pipe or two of its own).
MEASURED_WRITES = 10


def parse(lines):
    """Threads' processes, the processes' images, every request (line number, thread, name) and the reads
    and writes among them (line number, thread, handle, "read" or "write")."""
    process_of, image_of, asked = {}, {}, {}
    requests, io = [], []
    for at, line in enumerate(lines):
        found = REQUEST.match(line)
        if found:
            thread, name, fields = found.groups()
            requests.append((at, thread, name))
            if name == "new_process":
                image = IMAGE.search(fields)
                asked[thread] = image.group(1) if image else "?"
            handle = HANDLE.search(fields)
            if handle and (name in READS or name in WRITES):
                io.append((at, thread, handle.group(1), "read" if name in READS else "write"))
            continue
        found = REPLY_PID.match(line)
        if found:
            thread, kind, pid = found.groups()
            if kind == "new_process":
                image_of[pid] = asked.pop(thread, "?")
            else:
                process_of[thread] = pid
            continue
        found = NEW_THREAD.match(line)
        if found and found.group(1) in process_of:
            process_of[found.group(2)] = process_of[found.group(1)]
    return process_of, image_of, requests, io


def report(process_of, image_of, requests, io):
    for pid, image in sorted(image_of.items()):
        if image not in ("host.exe", "wire_bench.exe"):
            continue
        threads = {t for t, p in process_of.items() if p == pid}
        # The process's connections: handles it both reads and writes. Counted from the first write on one
        # to the last: the start and the end of the programs are no round trip's.
        kinds = collections.defaultdict(collections.Counter)
        for _, t, handle, kind in io:
            if t in threads:
                kinds[handle][kind] += 1
        connections = {h for h, c in kinds.items() if c["read"] and c["write"] >= MEASURED_WRITES}
        written = [at for at, t, handle, kind in io if t in threads and handle in connections and kind == "write"]
        all_writes = len(written)
        if not all_writes:
            continue
        since, until = written[0], written[-1]
        # A thread's round trips: its reads or its writes on them, whichever more (a handle number comes
        # back for the next connection, so a handle's writes may be several threads').
        own = collections.defaultdict(collections.Counter)
        for at, t, handle, kind in io:
            if t in threads and handle in connections and since <= at <= until:
                own[t][kind] += 1
        asked = collections.defaultdict(collections.Counter)
        for at, t, name in requests:
            if t in threads and since <= at <= until:
                asked[t][name] += 1
        print("%s (process %s): %d writes on %d connections" % (image, pid, all_writes, len(connections)))
        for t in sorted(threads, key=lambda t: -sum(asked[t].values())):
            mine = bool(own[t])
            writes = max(own[t].values()) if mine else all_writes
            total = sum(asked[t].values())
            if total < writes / 2 or writes < MEASURED_WRITES:
                continue  # neither an I/O thread of a measured connection nor one that works per round trip
            mix = ", ".join("%s %.2f" % (n, c / writes) for n, c in asked[t].most_common(6))
            print("    thread %s %s %6.2f a round trip (%d): %s" %
                  (t, "I/O " if mine else "    ", total / writes, writes, mix))


def timeline(lines, process_of, image_of, requests, io):
    """The requests of one round trip in the middle of the run, each with its thread and its answer."""
    pids = {image: pid for pid, image in image_of.items()}
    host = next((pid for pid, image in image_of.items() if image == "host.exe"), None)
    kinds = collections.defaultdict(collections.Counter)
    for _, t, handle, kind in io:
        if process_of.get(t) == host:
            kinds[handle][kind] += 1
    connections = {h for h, c in kinds.items() if c["read"] and c["write"] >= MEASURED_WRITES}
    host_writes = [at for at, t, handle, kind in io
                   if process_of.get(t) == host and handle in connections and kind == "write"]
    # The echo's reading thread hands each read over with send_message; the host's threads do too (rarely).
    senders = collections.Counter(t for _, t, name in requests if name == "send_message" and process_of.get(t) != host)
    reader = senders.most_common(1)[0][0] if senders else None
    hand_overs = [at for at, t, name in requests if name == "send_message" and t == reader]
    del pids

    def show(title, marks, skip):
        if len(marks) < 2:
            return
        since, until = marks[len(marks) // 2], marks[len(marks) // 2 + 1]
        print(title)
        for line in lines[since:until + 1]:
            thread = line[:4]
            process = process_of.get(thread)
            if process == skip:
                continue
            who = "%s %s" % (image_of.get(process, "?"), thread)
            found = REQUEST.match(line)
            if found:
                print("    %-20s %-18s %s" % (who, found.group(2), found.group(3)[:60]))
            elif ") = " in line[:40]:
                print("    %-20s %-18s -> %s" % (who, "", line[line.index(") = ") + 4:][:60]))

    show("one round trip of the host (host and client):", host_writes, None)
    show("one round trip of the second-thread echo (echo and client):", hand_overs, host)


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    wine_root, runner, bin_folder = sys.argv[1:4]
    only = sys.argv[4] if len(sys.argv) > 4 else "ping-pong, 1 client"
    seconds = sys.argv[5] if len(sys.argv) > 5 else "0.5"
    env = dict(os.environ, WINEDEBUG="+server")
    run = subprocess.run([runner, wine_root, "round_trip_requests", os.path.join(bin_folder, "wire_bench.exe"),
                          seconds, "1", only], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, errors="replace")
    lines = run.stdout.splitlines()
    for line in lines:
        if line.startswith("wire: ") and ("ratio" in line or "Test echoes" in line):
            print(line)
    parsed = parse(lines)
    report(*parsed)
    timeline(lines, *parsed)
    return run.returncode


if __name__ == "__main__":
    sys.exit(main())
