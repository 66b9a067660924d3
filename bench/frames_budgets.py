"""frames_bench's tables of client work charged by its cost (run from frames_bench.py, tables e, f and h).

Each row runs a watcher (10 datums every visual frame) beside the load over loopback TCP: the host's frames a second
and the watcher's replies a second (the platform figure beside both is the 60 frames a second asked for), the
watcher's longest gap (frames), the main thread's time a second in the frame chain and the message chain (the
client work) less the same with the watcher alone, the cost of one unit of the row's work (that time over the units
asked for a second), and the longest single piece of client work the host's frame stats named.

(e) client-data writes: a writer writing 8192 bytes 60 times a second into an area that 1, 16 and 32 sessions read
    with 500 changed-only requests each on every write; the cost per write. The writer writes the same bytes, or
    (the readers' definitions split in three pieces) changes bytes outside the pieces and moves one inside its
    epsilon, or changes a byte inside a piece too. Each line ends with the machine's steal in the row and the
    time a second the host's main thread was ready to run but waited for a processor: a piece of work the machine
    held up shows as long on the host's clock as one the library ran (the longest piece of client work, and what
    it was, is in its column).
(f) answers that do not change: 4, 16 and 32 sessions with 60 changed-only requests of 255 STRING256 datums every
    visual frame, measured from 10 s after the set-up (once the first answers, new and so sent whole, have gone);
    the cost per unchanged datum asked for.
(h) heavy sessions: 16, 32 and 60 sessions with 4 requests of 255 STRING256 datums every visual frame, all read;
    the cost per answer asked for and the megabytes a second served; then a lone client flooding Tests (64 in
    flight): its Tests a second and the cost of one.
Every row gives the most one client's requests, and all clients' requests together, took of a frame interval (the
median over the window's seconds of each second's most; their shares are 2 and 12 ms, the request that passes a
share running whole; "-" from a host that does not print them).
(p) the other paths: a hostile client repeating one request at the bounds the protocol reference gives (a search by
    type over every object within 200000 m beside sessions holding 1000 aircraft each, the longest facility list and
    every list, a ground grid of 100 points, 255 datums added to a definition and cleared, 2048 client-data pieces
    added and cleared, client-data names), each followed by a Test (a search: until its last answer), a few
    outstanding; the cost per round (FRAMES_PATHS=<kind,...> keeps some rows).
"""

import os
import re

import vlload
import write_floor

FIELDS = ("frame_chain_us", "message_chain_us")


def load():
    return "load %.2f" % os.getloadavg()[0]


def main_thread_us(host, start, end):
    """The mean main-thread time a second in the frame chain and the message chain over the window's stats lines."""
    seconds = []
    for at, line in list(host.lines):
        if start <= at <= end and "frame stats:" in line:
            values = [re.search(r"\b%s=([0-9.]+)" % name, line) for name in FIELDS]
            seconds.append(sum(float(v.group(1)) for v in values if v))
    return sum(seconds) / len(seconds) if seconds else 0.0


def measure(host, load_plan, seconds, warm=2.0):
    with write_floor.StealSampler() as steal:
        start, end, reports = vlload.run_clients(host.port, vlload.periodic_plan(1, 10) + load_plan, seconds, warm=warm)
    window = (start + 1.0, end + 0.5)
    return {"fps": host.frames_per_second(start, end + 0.5), "watcher": vlload.merge_periodic(reports),
            "main_us": main_thread_us(host, *window), "work": vlload.longest_work(host, *window),
            "others": [r for r in reports if r.get("kind") != "periodic"], "errors": vlload.errors(reports),
            "shares": request_shares(host, *window), "load": load(), "steal": steal.share, "window": window}


def request_shares(host, start, end):
    """The medians over the window's seconds of the most one client's requests, and all clients' together, took of
    one frame interval, and of each second's median interval's most of one client (us); None from a host that does
    not print them."""
    found = {"most_session_requests_us": [], "most_requests_us": [], "median_session_requests_us": []}
    for at, line in list(host.lines):
        if start <= at <= end and "frame stats:" in line:
            for name, values in found.items():
                m = re.search(r"\b%s=(\d+)" % name, line)
                if m:
                    values.append(int(m.group(1)))
    if not found["most_session_requests_us"]:
        return None
    return tuple(sorted(v)[len(v) // 2] for v in found.values())


# The targets beside each row: the host's frames a second, the watcher's replies a second, its longest gap (frames).
TARGET_FPS, TARGET_WATCHER, TARGET_GAP = 59.0, 59.0, 3.0
HEADER = "%-10s %8s %10s %9s %13s %14s %-34s %s" % (
    "sessions", "host fps", "watcher/s", "gap (fr)", "main us/s", "cost", "longest piece (us, what)",
    "targets: host >= %g fps, watcher >= %g/s, gap <= %g frames" % (TARGET_FPS, TARGET_WATCHER, TARGET_GAP))


def targets_missed(m):
    w = m["watcher"] or {"slowest": 0.0, "gap_frames": float("inf")}
    missed = [name for name, ok in (("host fps", m["fps"] >= TARGET_FPS), ("watcher", w["slowest"] >= TARGET_WATCHER),
                                    ("gap", w["gap_frames"] <= TARGET_GAP)) if not ok]
    return "targets met" if not missed else "missed: " + ", ".join(missed)


def print_row(label, m, base_us, cost_text, extra=""):
    w = m["watcher"] or {"slowest": 0.0, "gap_frames": 0.0}
    work = "%d %s" % m["work"]
    shares = "requests of an interval: one client %d us (%d at the median interval), all %d us" % (
        m["shares"][0], m["shares"][2], m["shares"][1]) if m["shares"] else \
        "requests of an interval: -"
    print("%-10s %8.1f %10.1f %9.1f %13.0f %14s %-34s %s  %s  %s%s%s" % (
        label, m["fps"], w["slowest"], w["gap_frames"], m["main_us"] - base_us, cost_text, work, m["load"],
        targets_missed(m), shares, "  " + extra if extra else "", "  " + "; ".join(m["errors"]) if m["errors"] else ""),
        flush=True)


def baseline(host, seconds):
    m = measure(host, [], seconds)
    print_row("watcher", m, 0.0, "-")
    return m["main_us"]


# Table (e)'s rows: (label, the readers' pieces, what each write changes). The first keeps the readers' one piece
# of the whole area and the same bytes; the others give the readers three pieces (vlload.PIECES_SPLIT) and change
# bytes outside them with a move inside the float64's epsilon (nothing to answer, every piece compared), or a byte
# inside a piece besides (every request answers).
TABLE_E_ROWS = (
    ("same", "onset", ()),
    ("out+eps", "onset_split", ("outside", "epsilon")),
    ("moved", "onset_split", ("inside", "outside", "epsilon")),
)


def table_e(host, seconds):
    print("\n(e) a writer writing 8192 bytes 60 times a second beside N sessions of 500 changed-only on-set requests "
          "of the area: the same bytes into one piece of the whole area (same), or three pieces and each write "
          "changing bytes outside them and moving a float64 inside its epsilon (out+eps), and a byte inside a piece "
          "too (moved)")
    print(HEADER)
    base = baseline(host, seconds)
    waits = vlload.RunWaitSampler(host).start()
    try:
        for label, what, changes in TABLE_E_ROWS:
            for n in (1, 16, 32):
                plan = vlload.sessions_plan(n, what, 500, per_process=8) + [
                    (vlload.changing_writer_worker, (60, changes))]
                m = measure(host, plan, seconds)
                writer = next((r for r in m["others"] if r.get("kind") == "writer"), {})
                rate = writer.get("writes_per_second", 0.0)
                answers = sum(r.get("replies_per_second", 0.0) for r in m["others"] if r.get("kind") == what)
                cost = (m["main_us"] - base) / rate if rate else 0.0
                start, end = m["window"]
                waited = waits.held_us(start, end) / 1000.0 / max(end - start, 1e-3)
                # Taken after the row: the host keeps the heap its sessions grew, so this is about the most it held.
                print_row("%s %d" % (label, n), m, base, "%.0f us/write" % cost,
                          "%.0f writes/s, %.0f answers/s read, host %d KiB after%s, main thread waited %.1f ms/s "
                          "for a processor" % (rate, answers, host.memory_kib()[0],
                                               write_floor.steal_text(m["steal"]), waited))
    finally:
        waits.stop()


def table_f(host, seconds):
    print("\n(f) N sessions of 60 changed-only requests of 255 STRING256 datums every visual frame, values unchanged"
          " (from 10 s after the set-up)")
    print(HEADER)
    base = baseline(host, seconds)
    for n in (4, 16, 32):
        # Measured once the first answers (all new, 65 KiB each) have gone: then nothing changes.
        m = measure(host, vlload.sessions_plan(n, "unchanged", 60, per_process=8), seconds, warm=10.0)
        asked = n * 60 * 255 * 60.0
        print_row(str(n), m, base, "%.1f ns/datum" % ((m["main_us"] - base) * 1000 / asked),
                  "%.2f M datums/s asked" % (asked / 1e6))


def table_h(host, seconds):
    print("\n(h) N heavy sessions: 4 requests of 255 STRING256 datums every visual frame each, all read")
    print(HEADER)
    base = baseline(host, seconds)
    for n in (16, 32, 60):
        m = measure(host, vlload.sessions_plan(n, "heavy", 4, per_process=10), seconds)
        served = sum(r.get("mb_per_second", 0.0) for r in m["others"])
        answers = sum(r.get("replies_per_second", 0.0) for r in m["others"])
        print_row(str(n), m, base, "%.1f us/answer" % ((m["main_us"] - base) / answers if answers else 0.0),
                  "%.0f MB/s served, %.0f of %d answers/s asked" % (served, answers, n * 4 * 60))
    # A lone client flooding cheap requests: its share of each interval bounds it, whatever the main thread
    # has left.
    m = measure(host, [(vlload.pingpong_worker, (64,))], seconds)
    flood = next((r for r in m["others"] if r.get("kind") == "pingpong"), {})
    rate = flood.get("per_second", 0.0)
    print_row("Test x64", m, base, "%.1f us/Test" % ((m["main_us"] - base) / rate if rate else 0.0),
              "a lone client, 64 Tests in flight: %.0f Tests/s, p50 %.1f ms, p99 %.1f ms%s" % (
                  rate, flood.get("rtt_p50", 0.0) * 1000, flood.get("rtt_p99", 0.0) * 1000,
                  "" if flood.get("in_order", True) else ", OUT OF ORDER"))


# (p) the other paths a client takes: one request at the protocol's bounds, repeated by a hostile client.
PATH_ROWS = (
    # (row, what it is, kind, holders (sessions, objects each), rounds outstanding)
    ("search 0", "search, no object", "search", None, 4),
    ("srch 2k/10", "search, 2000 objects, 10 datums", "search_small", (2, 1000), 1),
    ("srch 1k/255", "search, 1000 objects, 255 STRING256", "search", (1, 1000), 1),
    ("srch 2k/255", "search, 2000 objects, 255 STRING256", "search", (2, 1000), 1),
    ("fac wp", "facilities, waypoints", "facilities", None, 8),
    ("fac all", "facilities, every kind", "facilities_all", None, 8),
    ("grid 100", "ground grid, 100 points", "ground", None, 8),
    ("grid obj", "ground grid on an object, 100 points", "ground_object", None, 8),
    ("def 255", "255 STRING256 datums added and cleared", "definition", None, 4),
    ("cdata 2048", "2048 client-data pieces added and cleared", "clientdata", None, 4),
    ("cd names", "client-data names", "areas", None, 8),
)


def table_p(host, seconds, rows=None):
    import paths
    print("\n(p) a hostile client repeating one request at the bounds (each followed by a Test, a few outstanding) "
          "beside a watcher; targets: host >= 59 frames/s, watcher >= 59 replies/s, gap <= 3 frames")
    print(HEADER)
    base = baseline(host, seconds)
    for label, what, kind, holders, inflight in PATH_ROWS:
        if rows and kind not in rows:
            continue
        plan = [(paths.holder_worker, (1, holders[1]))] * holders[0] if holders else []
        plan.append((paths.repeat_worker, (kind, inflight)))
        m = measure(host, plan, seconds, warm=3.0)
        rep = next((r for r in m["others"] if r.get("kind") == kind), {})
        rate = rep.get("rounds_per_second", 0.0)
        cost = (m["main_us"] - base) / rate if rate else 0.0
        held = [r for r in m["others"] if r.get("kind") == "holder"]
        extra = "%.1f rounds/s, %.0f replies/s%s%s%s" % (
            rate, rep.get("replies_per_second", 0.0), " exceptions %s" % rep["exception_codes"]
            if rep.get("exception_codes") else "", " (%d objects held)" % sum(r.get("objects", 0) for r in held)
            if held else "", " closed" if rep.get("closes") else "")
        print_row(label, m, base, "%.0f us/round" % cost, what + ": " + extra)
