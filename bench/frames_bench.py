#!/usr/bin/env python3
"""Frames under load: host.exe -SERVE -FRAMESTATS at 60 frames a second under Wine, with native Linux load
clients over loopback TCP (tests/e2e/load/vlload.py; they do not share the host's wineserver).

    frames_bench.py <wine-root> <host.exe> <run-test.sh> [seconds per row, default 5] [soak seconds, default 120]
                    [tables, default abcd; e, f, h and p: bench/frames_budgets.py; g: bench/frames_storms.py;
                    q: bench/frames_channels.py]

(a) 8 periodic clients x 10 datums with K Test clients of I in flight each (1x1, 2x1, 3x1, 8x1, 8x8): the host's
    frames a second, each periodic client's replies a second and longest gap, the Test clients' rate.
(b) a heavy session (255 STRING256 datums, 1000 requests every visual frame: 65 MB of answers asked for a frame)
    beside a watcher (10 datums every frame, a Test every 20 ms): the watcher's replies a second and Test p99,
    alone and with the heavy session.
(c) 64, 256, 512 and 1024 clients x 10 and x 100 datums, with and without the changed-only flag: frames a second,
    the slowest client's replies a second, the longest gap, and the main thread's frame-chain time per client-datum
    (the median frame, less the frame chain's time with no client), each against 64 clients, and under each row where
    the host's frame chain went (its -FRAMESTATS phases: the walks' own work, the shares' run of them, the sends into
    the gathering, the hand-overs to the send threads, the connection polls, the rest), per answer and per frame. Past the clients one
    endpoint serves (1000) the host has an IPv6 endpoint beside the IPv4 one and the load processes take turns. After each pair of rows (with
    and without the flag) the host ends and the floor runs the same load: write_floor_server.exe (bench/), a bare
    Winsock server under Wine that accepts and writes as the library's transport does, writing one message of the
    host's reply size (40 + 8 a datum bytes) to every client each 1/60 s on K writer threads
    (FRAMES_BENCH_FLOOR_THREADS, default "1 2 4 8"; empty: no floor; FRAMES_BENCH_FLOOR_PLACEMENT=apart keeps its
    writers off its main thread's processor, as the host keeps its send threads), read by the same kind of native readers
    (write_floor.py); the host then starts again for the next rows. Both start on the same processors (FRAMES_BENCH_CPUS,
    default the last window of the runner's width), not on the runner's next window each. A second table shows the host's rows beside
    the floor's: its slowest client's messages a second, longest gap, WSASend calls a second and messages a call,
    the processor time per call of the server and of its wineserver, and the host's gap and messages a second as
    ratios against the floor's best line (bench/server_requests.py counts the wineserver requests behind them).
    FRAMES_BENCH_ROUNDS=<n> (default 1) runs each pair of rows and its floor n times, host and floor taking turns
    at going first, and prints each round's gap ratio against its own floor and their median; under the table, the
    write calls a second of the host's rows and the floor's runs side by side by the steal during each. Then the frame
    chain's time with clients (less its time with none) fitted over the rows as a fixed part a frame, a part a
    client and a part a client-datum (rows of 1, 4 and 16 clients, through FRAMES_BENCH_CLIENTS, tell the fixed
    part best). Last, the main thread's figures beside their targets (COST_TARGETS_NS, FLAT_TARGET,
    CHAIN_TARGET_US, SLOWEST_TARGET), met or not.
(d) a soak: 64 periodic clients x 20 datums, 8 Test clients, 20 short sessions a second opened and closed;
    frames a second and gaps by period, every Test in order, every short session served, and the memory of the
    host and of its wineserver against where they were after the first minute (or the first fifth of a shorter
    soak).

The platform figure beside the rates is the frame rate asked for (60): the host cannot draw more; beside table
(c)'s rows it is also the floor server's.
"""

import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "load"))
import frames_storms  # noqa: E402
import vlload  # noqa: E402
import write_floor  # noqa: E402
import frames_budgets  # noqa: E402


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


# Table (c)'s targets for the main thread's work, on a quiet machine: the cost per client-datum at 512 clients
# (ns), flat from the fewest clients to the most, the median frame chain at 512 x 100 (us), and 1024 x 100 served
# every frame (each client's replies a second).
COST_TARGETS_NS = {10: 100.0, 100: 20.0}
FLAT_TARGET = 1.2
CHAIN_TARGET_US = 1500.0
SLOWEST_TARGET = 59.0


def table_c_targets(cost, rows, idle_us):
    """Table (c)'s figures of the main thread's work beside their targets: met or not."""
    def verdict(ok):
        return "met" if ok else "NOT met"
    counts = sorted({n for (_, _, n) in cost})
    print("\n(c) the main thread's work against its targets (%s)" % load())
    for flags in (0, 1):
        mode = ", changed-only" if flags else ""
        for datums, target in sorted(COST_TARGETS_NS.items()):
            if (flags, datums, 512) in cost:
                per = cost[(flags, datums, 512)]
                print("    512 x %d%s: %.1f ns per client-datum, target at most %.0f: %s" % (
                    datums, mode, per, target, verdict(per <= target)))
            figures = [cost[(flags, datums, n)] for n in counts if (flags, datums, n) in cost]
            if len(figures) > 1 and min(figures) > 0:
                spread = max(figures) / min(figures)
                print("    %d datums%s: cost from %d to %d clients within %.2fx, target %.1fx: %s" % (
                    datums, mode, counts[0], counts[-1], spread, FLAT_TARGET, verdict(spread <= FLAT_TARGET)))
        if (flags, 100, 512) in cost:
            chain = cost[(flags, 100, 512)] * 512 * 100 / 1000 + idle_us
            print("    512 x 100%s: median frame chain %.0f us, target at most %.0f: %s" % (
                mode, chain, CHAIN_TARGET_US, verdict(chain <= CHAIN_TARGET_US)))
        p = rows.get((flags, 100, 1024))
        if p:
            print("    1024 x 100%s: the slowest client's replies %.1f a second, target %.0f or more: %s" % (
                mode, p["slowest"], SLOWEST_TARGET, verdict(p["slowest"] >= SLOWEST_TARGET)))


def least_squares(rows, columns):
    """The coefficients that fit y = sum(c_i * x_i) best over rows of (x_1 .. x_k, y) (the normal equations)."""
    k = len(columns)
    a = [[sum(r[i] * r[j] for r in rows) for j in range(k)] + [sum(r[i] * r[k] for r in rows)] for i in range(k)]
    for col in range(k):
        pivot = max(range(col, k), key=lambda r: abs(a[r][col]))
        if abs(a[pivot][col]) < 1e-12:
            return None
        a[col], a[pivot] = a[pivot], a[col]
        for r in range(k):
            if r != col:
                f = a[r][col] / a[col][col]
                a[r] = [x - f * y for x, y in zip(a[r], a[col])]
    return {name: a[i][k] / a[i][i] for i, name in enumerate(columns)}


def table_c_fit(cost):
    """The main thread's frame-chain time with clients (less its time with none) fitted as a fixed part a frame,
    a part a client and a part a client-datum, over the rows measured: a fixed part makes the cost per
    client-datum fall as the clients grow."""
    for flags in (0, 1):
        points = [(n, m, per * n * m / 1000) for (f, m, n), per in cost.items() if f == flags]
        if len({n for n, _, _ in points}) < 2:
            continue
        several = len({m for _, m, _ in points}) > 1
        columns = ["fixed", "client", "client-datum"] if several else ["fixed", "client"]
        # Each row weighed by its own time (relative errors): the largest rows would otherwise decide the fixed part.
        scaled = [tuple(x / y for x in ((1, n, n * m, y) if several else (1, n, y))) for n, m, y in points if y > 0]
        fit = least_squares(scaled, columns)
        if not fit:
            continue
        print("    fit%s over %d rows: %.1f us a frame once any client asks, %.0f ns a client%s" % (
            ", changed-only" if flags else "", len(points), fit["fixed"], fit["client"] * 1000,
            ", %.1f ns a client-datum" % (fit["client-datum"] * 1000) if several else
            " (its datums included)"))


def stats_values(host, start, end, name):
    """The values of one field of the host's frame stats lines in the window."""
    values = []
    for at, line in list(host.lines):
        if start <= at <= end and name + "=" in line:
            values.append(float(line.rsplit(name + "=", 1)[1].split()[0]))
    return values


def median_chain_us(host, start, end):
    """The median of the host's per-second median frame-chain times in the window, in microseconds."""
    values = stats_values(host, start, end, "median_frame_chain_us")
    return statistics.median(values) if values else 0.0


def host_gap_frames(host, start, end):
    """The longest time between two of the host's frames in the window, in frames."""
    return max(stats_values(host, start, end, "max_frame_gap_ms"), default=0.0) * 60 / 1000


def host_writes(host, start, end):
    """The host's transport write calls a second, messages a call and a reply's longest wait for its send thread
    (ms) in the window, from its frame stats lines; None for a host that does not print them."""
    ms = stats_values(host, start, end, "stats_ms")
    writes = stats_values(host, start, end, "writes")
    if not ms or not writes:
        return None
    messages = stats_values(host, start, end, "written_messages")
    waits = stats_values(host, start, end, "longest_send_wait_us")
    return {"sends/s": sum(writes) * 1000 / max(1.0, sum(ms)),
            "messages/send": sum(messages) / sum(writes) if sum(writes) else 0.0,
            "max_wait_ms": max(waits, default=0.0) / 1000, "write_gap": longest_write_gap(host, start, end)}


WRITE_GAP_PARTS = ("writes_between", "idle_us", "waited_us", "thread_us", "completion_us")


def longest_write_gap(host, start, end):
    """The longest time between two writes of one client in the window (the host's write_gap_* fields) and its
    parts, from the line that saw it; None for a host that does not print them."""
    best = None
    for at, line in list(host.lines):
        if start <= at <= end and " write_gap_us=" in line:
            fields = dict(f.split("=", 1) for f in line.split() if f.startswith("write_gap_"))
            gap = {"gap_ms": float(fields["write_gap_us"]) / 1000}
            gap.update((part, float(fields.get("write_gap_" + part, 0))) for part in WRITE_GAP_PARTS)
            if best is None or gap["gap_ms"] > best["gap_ms"]:
                best = gap
    return best


def cpu_per_write_text(cpu, writes_per_second):
    """A run's processor time per write call (us): the server process's and its wineserver's, "-" unknown."""
    if not cpu or not writes_per_second:
        return "-"
    return "%.0f + %.0f" % tuple(seconds * 1e6 / writes_per_second for seconds in cpu)


def write_gap_text(gap):
    """A longest write gap's figures for a line's end."""
    if not gap:
        return ""
    text = "  write gap %.1f ms, %d writes" % (gap["gap_ms"], gap["writes_between"])
    if "waited_us" in gap:
        text += " (idle %.1f, waited %.1f, thread %.1f, after completion %.1f ms)" % tuple(
            gap[part] / 1000 for part in WRITE_GAP_PARTS[1:])
    return text


PHASES = ("chain", "walk", "shares", "sends", "handover", "polls", "other")


def phase_split(host, start, end):
    """Where the host's frame chain went in the window (its "frame phases" lines, -FRAMESTATS): the medians of
    its per-second medians, per answer (ns) and per frame (us), and the answers a frame; None for a host that
    does not print them."""
    answers = stats_values(host, start, end, "answers_per_frame")
    if not answers:
        return None
    def median(name):
        values = stats_values(host, start, end, name)
        return statistics.median(values) if values else 0.0
    return {"answers": statistics.median(answers),
            "answer_ns": {p: median("answer_%s_ns" % p) for p in PHASES},
            "frame_us": {p: median("phase_%s_us" % p) for p in PHASES}}


def print_phase_split(split):
    if not split:
        return
    print("    phases, %.0f answers a frame: per answer (ns) %s; per frame (us) %s" % (
        split["answers"], " ".join("%s %.0f" % (p, split["answer_ns"][p]) for p in PHASES),
        " ".join("%s %.1f" % (p, split["frame_us"][p]) for p in PHASES)), flush=True)


def row(host, plan, seconds):
    start, end, reports = vlload.run_clients(host.port, plan, seconds)
    fps = host.frames_per_second(start, end + 0.5)
    return fps, reports, median_chain_us(host, start + 1.0, end + 0.5), vlload.errors(reports)


def table_a(host, seconds):
    print("\n(a) 8 periodic clients x 10 datums every visual frame, with K Test clients of I in flight each")
    print("%-6s %8s %10s %10s %9s %12s %11s %8s" % ("K x I", "host fps", "slowest/s", "mean/s", "gap (fr)",
                                                  "Tests/s all", "Test p99 ms", "in order"))
    for k, inflight in [(0, 0), (1, 1), (2, 1), (3, 1), (8, 1), (8, 8)]:
        plan = vlload.periodic_plan(8, 10) + [(vlload.pingpong_worker, (inflight,))] * k
        fps, reports, _, errors = row(host, plan, seconds)
        p = vlload.merge_periodic(reports)
        tests = [r for r in reports if r.get("kind") == "pingpong" and "error" not in r]
        rate = sum(r["per_second"] for r in tests)
        p99 = max((r["rtt_p99"] for r in tests), default=0.0) * 1000
        ordered = all(r["in_order"] and not r["closed"] for r in tests)
        print("%-6s %8.1f %10.1f %10.1f %9.1f %12.0f %11.1f %8s%s" % (
            "%dx%d" % (k, inflight) if k else "none", fps, p["slowest"], p["mean"], p["gap_frames"], rate, p99,
            "yes" if ordered else "NO", "  " + "; ".join(errors) if errors else ""), flush=True)


def table_b(host, seconds):
    print("\n(b) a watcher (10 datums every frame, a Test every 20 ms) alone and beside a heavy session")
    print("%-14s %8s %10s %9s %12s %12s %14s" % ("", "host fps", "watcher/s", "gap (fr)", "Test p50 ms",
                                               "Test p99 ms", "heavy MB/s"))
    alone_p99 = None
    for heavy in (False, True):
        plan = vlload.periodic_plan(1, 10, test_every=0.02) + ([(vlload.heavy_worker, ())] if heavy else [])
        fps, reports, _, errors = row(host, plan, seconds)
        p = vlload.merge_periodic(reports)
        h = next((r for r in reports if r.get("kind") == "heavy"), None)
        if not heavy:
            alone_p99 = p["rtt_p99"]
        print("%-14s %8.1f %10.1f %9.1f %12.2f %12.2f %14s%s" % (
            "with heavy" if heavy else "alone", fps, p["slowest"], p["gap_frames"], p["rtt_p50"] * 1000,
            p["rtt_p99"] * 1000, "%.1f (%d closes)" % (h["mb_per_second"], h["closes"]) if h else "-",
            "  " + "; ".join(errors) if errors else ""), flush=True)
        if heavy and alone_p99:
            print("   the watcher's Test p99 with the heavy session: %.2fx alone" % (p["rtt_p99"] / alone_p99))


class Hosts:
    """The run's host, started when a table needs it; table (c) stops it while the floor server runs."""

    def __init__(self, wine_root, host_exe, runner):
        self.wine_root, self.host_exe, self.runner = wine_root, host_exe, runner
        self.host = None
        self.cpus = write_floor.bench_cpus()  # the floor server runs on the same processors

    def get(self):
        if self.host is None:
            # Table (c)'s largest row: an IPv6 endpoint beside the IPv4 one serves what one endpoint cannot.
            with write_floor.started_on(self.cpus):
                host = vlload.Host(self.wine_root, self.host_exe, self.runner, "frames_bench",
                                   max_clients=max(TABLE_C_CLIENTS) + 64)
            self.host = host.ready()
        return self.host

    def stop(self):
        if self.host is not None:
            self.host.close()
            self.host = None


TABLE_C_CLIENTS = (64, 256, 512, 1024)
# The longest gap a client may see, against the floor's for the same load in the same run.
GAP_TARGET = 1.2


def table_c_rows():
    """Table (c)'s client counts and datum counts: FRAMES_BENCH_CLIENTS and FRAMES_BENCH_DATUMS (all by default)."""
    clients = [int(n) for n in os.environ.get("FRAMES_BENCH_CLIENTS", "").split()] or list(TABLE_C_CLIENTS)
    datums = [int(n) for n in os.environ.get("FRAMES_BENCH_DATUMS", "").split()] or [10, 100]
    return clients, datums


def ports_for(host, clients):
    """The host's IPv4 port, or with more clients than one endpoint serves both its ports (load processes take
    turns)."""
    if clients > vlload.ENDPOINT_MOST_CLIENTS and host.port6:
        return [host.port, ("::1", host.port6)]
    return host.port


def reply_bytes(datums):
    """The size of the host's answer to a client's definition of float64 datums: a 40-byte header, 8 a datum."""
    return 40 + 8 * datums


def table_c(hosts, seconds):
    # Sessions a load process serves (FRAMES_BENCH_PER_PROCESS): fewer a process, less of the clients' own lag.
    per_process = int(os.environ.get("FRAMES_BENCH_PER_PROCESS", "64"))
    writers = [int(k) for k in os.environ.get("FRAMES_BENCH_FLOOR_THREADS", "1 2 4 8").split()]
    placement = os.environ.get("FRAMES_BENCH_FLOOR_PLACEMENT", "shared")
    floor_exe = os.path.join(os.path.dirname(os.path.abspath(hosts.host_exe)), "write_floor_server.exe")
    print("\n(c) many clients every visual frame, %d sessions a load process" % per_process)
    print("    (the cost per client-datum: the median frame's frame-chain time")
    print("    less its time with no client, per client and datum)")
    idle_start, idle_end, _ = vlload.run_clients(hosts.get().port, [], seconds)
    idle_us = median_chain_us(hosts.get(), idle_start + 1.0, idle_end + 0.5)
    print("    no client: median frame chain %.1f us" % idle_us)
    print_phase_split(phase_split(hosts.get(), idle_start + 1.0, idle_end + 0.5))
    print("    gap: a client's longest wait for its data; host gap: the host's longest time between frames;")
    print("    client stall: the longest turn of a load process's own loop (all in frames)")
    if writers:
        print("    after each pair of rows the host ends and the floor server runs the same load (table below)")
        if hosts.cpus:
            print("    both on the same processors, %s (FRAMES_BENCH_CPUS)" % ",".join(map(str, sorted(hosts.cpus))))
    print("    slowest/s: the fewest of the window's frames a client got answers of (by the window's end or within")
    print("    %.0f s after it), a second; in win/s: the fewest replies a client read within the window, a second" %
          vlload.FirstSeen.GRACE_S)
    print("%-8s %6s %8s %8s %10s %9s %8s %9s %9s %9s %6s %10s %12s" % (
        "clients", "datums", "changed", "host fps", "slowest/s", "in win/s", "mean/s", "gap (fr)", "host gap",
        "cl stall", "lost", "chain us", "ns/cl-datum"))
    cost, rows, floors = {}, {}, {}
    counts, datum_counts = table_c_rows()
    # Rounds of host rows and floor runs (FRAMES_BENCH_ROUNDS, default 1), each row's host and floor taking turns
    # at going first: what the machine does meanwhile then weighs on both alike, not on whichever ran later.
    rounds = max(1, int(os.environ.get("FRAMES_BENCH_ROUNDS", "1"))) if writers else 1

    def run_floor(datums, clients):
        hosts.stop()  # the floor server has the machine to itself
        measured = []
        for k in writers:
            f = write_floor.measure(hosts.wine_root, floor_exe, hosts.runner, clients, reply_bytes(datums),
                                    k, seconds, per_process, placement=placement, cpus=hosts.cpus)
            measured.append((k, dict(f, load=os.getloadavg()[0], placement=placement)))
            time.sleep(1)  # the readers' sockets close
        floors.setdefault((datums, clients), []).append(measured)

    def run_host(datums, clients, turn):
        for flags in (0, 1):
            host = hosts.get()
            plan = vlload.periodic_plan(clients, datums, flags=flags, per_process=per_process)
            with vlload.CpuSampler(host) as sampler, write_floor.StealSampler() as steal:
                start, end, reports = vlload.run_clients(ports_for(host, clients), plan, seconds)
            fps = host.frames_per_second(start, end + 0.5)
            chain_us, errors = median_chain_us(host, start + 1.0, end + 0.5), vlload.errors(reports)
            host_gap = host_gap_frames(host, start + 1.0, end + 0.5)
            p = vlload.merge_periodic(reports)
            per = (chain_us - idle_us) * 1000 / (clients * datums)
            if turn == 0:
                cost[(flags, datums, clients)] = per
            # One entry a round (None for a row without figures), so that a round's host and floor stay together.
            rows.setdefault((flags, datums, clients), []).append(
                dict(p, main_gap=host_gap, load=os.getloadavg()[0], cpu=sampler.per_second(start + 1.0, end + 0.5),
                     writes=host_writes(host, start + 1.0, end + 0.5), steal=steal.share) if p else None)
            print("%-8d %6d %8s %8.1f %10.1f %9.1f %8.1f %9.1f %9.1f %9.1f %6d %10.0f %12.1f%s" % (
                clients, datums, "yes" if flags else "no", fps, p["slowest"] if p else 0,
                p["slowest_arrived"] if p else 0, p["mean"] if p else 0,
                p["gap_frames"] if p else 0, host_gap, p["stall_frames"] if p else 0, p["lost"] if p else 0,
                chain_us, per,
                "  " + "; ".join(errors) if errors else ""), flush=True)
            print_phase_split(phase_split(host, start + 1.0, end + 0.5))
            time.sleep(2)  # the closed sessions end

    for datums in datum_counts:
        for clients in counts:
            for turn in range(rounds):
                if writers and turn % 2 == 1:
                    run_floor(datums, clients)
                run_host(datums, clients, turn)
                if writers and turn % 2 == 0:
                    run_floor(datums, clients)
    first = counts[0]
    for flags in (0, 1):
        for datums in datum_counts:
            low = cost[(flags, datums, first)]
            print("    %d datums%s: cost per client-datum against %d clients: %s" % (
                datums, ", changed-only" if flags else "", first, ", ".join(
                    "%d: %.2fx" % (n, cost[(flags, datums, n)] / low if low > 0 else 0) for n in counts[1:])))
    table_c_fit(cost)
    if floors:
        table_c_floor(rows, floors)
    table_c_targets(cost, {key: runs[0] for key, runs in rows.items()}, idle_us)


def table_c_floor(rows, floors):
    """Table (c)'s host rows beside the floor server's for the same clients and message sizes."""
    print("\n(c) beside the floor: write_floor_server.exe under Wine, a bare Winsock server (AcceptEx, a completion")
    print("    port, completions skipped on success), one message a client every 1/60 s of the host's reply size")
    print("    (%d bytes for 10 datums, %d for 100), one gathered WSASend a connection on K writer threads, read by" % (
        reply_bytes(10), reply_bytes(100)))
    print("    the same native readers, each run right after the host's rows, with the host ended")
    print("    main gap: the server's longest time between two frames (frames); wait ms: a message's longest wait")
    print("    in the floor server from its frame to its write (the host's: from its hand-over to its send thread);")
    print("    WSASend/s, msgs/send: the host's are all its transport's write calls; gap x fl, msgs x fl: the host's")
    print("    longest gap and its messages a second over those of the floor line marked * (the smallest gap);")
    print("    target: the host's gap at most %.1fx the floor's (frames), and whether it was met; load: the 1-minute" %
          GAP_TARGET)
    print("    load average at the end of the row; with rounds (FRAMES_BENCH_ROUNDS), each round's host and floor lines")
    print("    are numbered, h: the host ran first, f: the floor did, and each gap x fl is against its own round's floor")
    print("    write gap: a connection's longest time between two write calls in the server, and the server's write")
    print("    calls in it (about the clients when every client is written once a round); the host's parts: nothing")
    print("    due, waiting for a send thread, the thread's own time, and a write after an earlier one's completion")
    print("    cpu us/write: the processor time of the server process and of its wineserver over the window, per")
    print("    WSASend call (every write is the same three wineserver requests in both; the rest is the run's own)")
    print("    steal: the machine's processor time its hypervisor gave to others in the run (a share of all of it)")
    print("%-7s %6s  %-20s %9s %8s %8s %8s %8s %10s %9s %9s %8s %8s %9s %12s %5s %14s" % (
        "clients", "datums", "run", "slowest/s", "in win/s", "gap (fr)", "main gap", "cl stall", "msgs/s all", "WSASend/s",
        "msgs/send", "wait ms", "gap x fl", "msgs x fl", "target (fr)", "load", "cpu us/write"))
    host_rates, floor_rates = [], []
    for (datums, clients), runs in floors.items():
        ratios = {0: [], 1: []}
        for turn, measured in enumerate(runs):
            good = [f for _, f in measured if "gap_frames" in f]
            best = min(good, key=lambda f: (f["gap_frames"], -f["slowest"])) if good else None
            order = "" if len(runs) == 1 else " %d%s" % (turn + 1, "f" if turn % 2 else "h")
            for flags in (0, 1):
                host_runs = rows.get((flags, datums, clients), [])
                p = host_runs[turn] if turn < len(host_runs) else None
                if not p:
                    continue
                rate = p["mean"] * clients
                target = GAP_TARGET * best["gap_frames"] if best and best["gap_frames"] else 0
                if best and best["gap_frames"]:
                    ratios[flags].append(p["gap_frames"] / best["gap_frames"])
                w = p["writes"]
                if w:
                    host_rates.append((w["sends/s"], p.get("steal")))
                print("%-7d %6d  %-20s %9.1f %8.1f %8.1f %8.1f %8.1f %10.0f %9s %9s %8s %8s %9s %12s %5.1f %14s" % (
                    clients, datums, ("host, changed-only" if flags else "host") + order, p["slowest"],
                    p["slowest_arrived"], p["gap_frames"], p["main_gap"], p["stall_frames"], rate, "%.0f" % w["sends/s"] if w else "-",
                    "%.2f" % w["messages/send"] if w else "-", "%.1f" % w["max_wait_ms"] if w else "-",
                    "%.2fx" % (p["gap_frames"] / best["gap_frames"]) if best and best["gap_frames"] else "-",
                    "%.2fx" % (rate / (best["mean"] * clients)) if best and best["mean"] else "-",
                    "%.1f %s" % (target, "met" if p["gap_frames"] <= target else "NOT met") if target else "-",
                    p["load"], cpu_per_write_text(p.get("cpu"), w and w["sends/s"]))
                      + write_gap_text(w and w.get("write_gap")) + write_floor.steal_text(p.get("steal")))
            for k, f in measured:
                # apart: its writers kept off its main thread's processor
                kind = "apart" if f.get("placement") == "apart" else "writer" + "s" * (k != 1)
                run = "floor, %d %s%s" % (k, kind, order)
                if "gap_frames" not in f:
                    print("%-7d %6d  %-20s %s" % (clients, datums, run, f.get("error", "no figures")))
                    continue
                print(("%-7d %6d %s%-20s %9.1f %8.1f %8.1f %8.1f %8.1f %10.0f %9.0f %9.2f %8.1f %8s %9s %12s %5.1f"
                       " %14s%s") % (
                    clients, datums, "*" if f is best else " ", run, f["slowest"], f["slowest_arrived"],
                    f["gap_frames"],
                    f["max_frame_gap_ms"] * vlload.FPS / 1000, f["stall_frames"], f["mean"] * clients, f["sends/s"],
                    f["messages/send"], f["max_wait_ms"], "", "", "", f["load"],
                    cpu_per_write_text(f.get("cpu"), f["sends/s"]),
                    "  %d lost, %d out of order" % (f["lost"], f["skipped"]) if f["lost"] or f["skipped"] else "")
                      + ("  " + f["error"] if "error" in f else "") + write_gap_text(f.get("write_gap"))
                      + write_floor.steal_text(f.get("steal")), flush=True)
                floor_rates.append((f["sends/s"], f.get("steal")))
        for flags in (0, 1):
            if len(runs) > 1 and ratios[flags]:
                median = statistics.median(ratios[flags])
                print("%-7d %6d  %s: gap x fl over %d rounds %s, median %.2fx, target %.1fx: %s" % (
                    clients, datums, "host, changed-only" if flags else "host", len(ratios[flags]),
                    " ".join("%.2fx" % r for r in ratios[flags]), median, GAP_TARGET,
                    "met" if median <= GAP_TARGET else "NOT met"), flush=True)
    write_floor.print_rates_by_steal(host_rates, floor_rates)


def table_d(host, seconds):
    print("\n(d) soak of %d s: 64 periodic clients x 20 datums, 8 Test clients, 20 short sessions a second" % seconds)
    plan = (vlload.periodic_plan(64, 20) + [(vlload.pingpong_worker, (1,))] * 8
            + [(vlload.churn_worker, (20,))])
    import multiprocessing
    context = multiprocessing.get_context("fork")
    out = context.Queue()
    window = vlload.Window(context, len(plan))
    processes = [context.Process(target=w, args=(host.port,) + tuple(a) + (window, out), daemon=True)
                 for w, a in plan]
    for p in processes:
        p.start()
    if not window.open(2.0, seconds):
        print("   the clients were not set up within 300 s")
    start, end = window.start, window.end
    reference_at = start + min(60.0, seconds / 5)
    reference = None
    samples = []
    step = max(5.0, seconds / 12)
    next_at = start + step
    while time.monotonic() < end:
        time.sleep(0.2)
        now = time.monotonic()
        if reference is None and now >= reference_at:
            reference = host.memory_kib()
        if now >= next_at:
            fps = host.frames_per_second(next_at - step, now)
            gap = host.longest_line_gap(next_at - step, now)
            samples.append((now - start, fps, gap, host.memory_kib()))
            print("   at %5.0f s: host %.1f fps, longest gap between stats lines %.2f s, host %d KiB, wineserver %d KiB"
                  % (now - start, fps, gap, samples[-1][3][0], samples[-1][3][1]), flush=True)
            next_at += step
    reports = [out.get(timeout=120) for _ in processes]
    for p in processes:
        p.join(10)
    final = host.memory_kib()
    periodic = vlload.merge_periodic(reports)
    tests = [r for r in reports if r.get("kind") == "pingpong" and "error" not in r]
    churn = next(r for r in reports if r.get("kind") == "churn")
    print("   periodic: slowest %.1f replies/s, mean %.1f, longest gap %.1f frames, %d lost, %d exceptions" % (
        periodic["slowest"], periodic["mean"], periodic["gap_frames"], periodic["lost"], periodic["exceptions"]))
    # Whose lag a gap is: the host's frames, or the load processes' own loops.
    print("   the host's longest time between frames %.1f frames; the load processes' longest stall %.1f frames" % (
        host_gap_frames(host, start + 1.0, end), periodic["stall_frames"]))
    print("   Tests: %.0f a second in all, every one in order: %s" % (
        sum(r["per_second"] for r in tests), "yes" if all(r["in_order"] and not r["closed"] for r in tests) else "NO"))
    print("   short sessions: %d of %d served (p99 %.0f ms)" % (churn["served"], churn["attempted"],
                                                              churn["wait_p99"] * 1000))
    if reference:
        print("   memory at the end against %s: host %d KiB (%.2fx), wineserver %d KiB (%.2fx)" % (
            "the first minute" if seconds >= 300 else "the first fifth", final[0],
            final[0] / max(1, reference[0]), final[1], final[1] / max(1, reference[1])))
    print("   errors: %s" % (vlload.errors(reports) or "none"))


def main():
    wine_root, host_exe, runner = sys.argv[1:4]
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 5.0
    soak = float(sys.argv[5]) if len(sys.argv) > 5 else 120.0
    tables = sys.argv[6] if len(sys.argv) > 6 else "abcd"
    print("frames: host.exe -SERVE -FRAMESTATS at 60 frames a second, native Linux clients over loopback TCP; "
          "%.0f s a row; %s; %d processors" % (seconds, load(), os.cpu_count()), flush=True)
    hosts = Hosts(wine_root, host_exe, runner)
    try:
        hosts.get()
        run = {"a": lambda: table_a(hosts.get(), seconds), "b": lambda: table_b(hosts.get(), seconds),
               "c": lambda: table_c(hosts, seconds), "d": lambda: table_d(hosts.get(), soak),
               "e": lambda: frames_budgets.table_e(hosts.get(), seconds),
               "f": lambda: frames_budgets.table_f(hosts.get(), seconds),
               "h": lambda: frames_budgets.table_h(hosts.get(), seconds),
               "p": lambda: frames_budgets.table_p(hosts.get(), seconds,
                                                   [r for r in os.environ.get("FRAMES_PATHS", "").split(",") if r]),
               "m": lambda: (hosts.stop(), __import__("frames_memory").table_m(wine_root, host_exe, runner)),
               "r": lambda: (hosts.stop(), __import__("frames_memory").table_r(wine_root, host_exe, runner)),
               "g": lambda: frames_storms.table_g(hosts, seconds),
               "q": lambda: __import__("frames_channels").table_q(hosts, seconds)}

        for t in tables:
            run.get(t, lambda: None)()
        print("\nframes: done; %s" % load())
    except RuntimeError as error:
        print("frames: %s" % error)
        return 1
    finally:
        hosts.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
