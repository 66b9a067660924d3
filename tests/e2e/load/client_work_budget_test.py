#!/usr/bin/env python3
"""Client work on the main thread is charged by what it costs and bounded per frame interval: host.exe -SERVE at
60 frames a second under Wine, native Linux clients over loopback TCP (vlload.py).

    client_work_budget_test.py <wine-root> <host.exe> <run-test.sh>

Each case runs a host of its own with a watcher (10 datums every visual frame), first alone, then beside the load,
then presses Ctrl+C during the load:
- client-data writes: 32 sessions with 500 changed-only requests each on every write of one 8192-byte area, a 33rd
  session writing the same bytes 60 times a second (nothing goes on the wire, every write is read and compared);
- answers that do not change: 32 sessions with 60 changed-only requests of 255 STRING256 datums every frame;
- many heavy sessions: 60 sessions with 4 requests of 255 STRING256 datums every frame, all read;
- many objects: 8 sessions each creating 1000 aircraft in flight near the user's aircraft (each moves at every
  simulation frame: the server makes at most 2000 of all clients together, the rest refused);
- a search over every object: 2000 aircraft, a session searching again and again for every object within
  200000 m through a definition of 10 datums (2000 answers a search), reading them all: every answer comes, in
  order (paths.py);
- a client flooding requests: facility lists (2000 outstanding) or ground grids of 100 points (1000), as many as
  its connection lets wait for the main thread, beside a watcher that also sends a Test every 0.1 s: each
  client's requests wait in a queue of their own and take at most the client's share of each frame interval
  (2 ms, and the request that passes it: the host's frame stats give each second the median over its intervals
  of the most one client's requests took of one, whose median over the seconds must stay within
  SESSION_REQUESTS_US, though the main thread would have time for more), and the watcher's Tests are answered within a few frames
  (p50 at most 0.05 s, p99 at most 0.15 s); and the frames start on time, the median of each second's median
  lateness at most 0.5 ms (a drain stops by the frame's due time, which the host gives the main loop), judged
  on how late past the due time the last piece of client work before each frame began (the host's frame stats).
The host must keep 0.9 of its frames a second alone, the watcher 0.9 of its rate alone, and the main loop must end
within 0.2 s of Ctrl+C on the host's own clock. The host's frame stats name the longest piece of client work of each
second. A window that falls short is measured once more, alone and beside the load (a busy machine may hold up a
process for part of one).

On-set walks cut and resumed: a session with 250 on-set requests of every kind (changed-only or not, tagged or not,
of 64 pieces or one, with origins, intervals and limits) over 16 writes (unchanged, one byte, the whole area, back)
receives the same bytes in the same order with nothing else to do and beside 24 sessions of 500 costly changed-only
readers, whose walks are cut and finished in the frames after the writes.

After a stall: with 2000 aircraft in flight, a client holds the main thread in a synchronous block for 1 s; the
frames after it run the simulation frames owed a few at a time (the watcher's data comes every frame again at once).

Work cut and resumed (one host for both, a Python client of clients/python):
- a search by type that finds 200 objects made for it, with a definition of 255 STRING256 datums (13 MB of answers,
  more than one turn's shares): its answers come over several frames (frame events between them), whole, in order,
  each the bytes a request of that object alone gives, and what the client sent after the search is answered after
  its last answer;
- a paused simulator: on-set requests owed by client-data writes (more than a write's share) are all answered while
  the simulation is paused.
"""

import multiprocessing
import os
import re
import selectors
import socket
import statistics
import struct
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import paths  # noqa: E402
import vlload  # noqa: E402
from velalink import constants as c  # noqa: E402
from velalink.client import Client, init_position  # noqa: E402

WINE_ROOT = HOST_EXE = RUNNER = None
WINDOW = 4.0
# A watcher's Test beside a client flooding requests: answered within a few frames (seconds). The frames start
# on time: a drain stops by the frame's due time, so no piece of client work begins past it but in a turn that
# began just before it (which has a least share of messages). That is judged on the host's own clock: how far
# past the due time the last piece before each frame began, at most LATE_MEDIAN_US at the median of each
# second's median (0 on a quiet machine and a busy one; drains that ran their turn's whole budget gave 0.9 to
# 1.9 ms). How late the frames themselves started is printed beside it, but it is the machine's: beside seven
# other test programs on eight processors a flooded main thread held back in the piece that spans the due time
# made them 2.3 to 3.2 ms late at the median.
RTT_P50, RTT_P99 = 0.05, 0.15
LATE_MEDIAN_US = 500
# A client's requests in one frame interval: its share (2 ms) and the request that passed it (a facility list
# or a ground grid takes 0.1 to 0.4 ms; a busy machine may hold one up for more). Before the share bound
# requests, a lone client took whatever the main thread had between frames.
SESSION_REQUESTS_US = 3000
# The longest single piece of client work (the host's frame stats, on the clock the work shares read): one session's
# share of a frame interval (2 ms) and one bounded unit past it (an answer, a piece of objects leaving the world),
# with room for a busy machine holding the thread up (its processor's other processes preempted it for 3 to 4 ms
# beside four builds). The time the machine held the host's main thread up (ready to run, waiting for a processor),
# in the piece's second, is taken off first: a piece is preempted for the whole wait at most (at a load of 9 to 13
# beside other helpers' builds the thread waited 8 to 100 ms of each 1.5 s). On a machine that leaves the host
# alone almost nothing is taken off. Before the objects of an ended session left the world a piece at a time, two
# sessions of 1000 objects ending took 9 to 35 ms in one piece.
LONGEST_PIECE_US = 6000


def most_session_requests_us(host, start, end):
    """Each second's median over its frame intervals of the most one client's requests took of one (the host's
    frame stats), in us."""
    return [int(m.group(1)) for at, line in list(host.lines) if start <= at <= end
            for m in [re.search(r"\bmedian_session_requests_us=(\d+)", line)] if m]


def frames_late_us(host, start, end, what="frame"):
    """Each second's median of how late past its due time a frame started (the host's frame stats), in us; with
    what "work_began" or "work_ended", how late the last piece of client work before a frame began or ended."""
    return [int(m.group(1)) for at, line in list(host.lines) if start <= at <= end
            for m in [re.search(r"\bmedian_%s_late_us=(\d+)" % what, line)] if m]


def loop_end_after_ctrl_c(text):
    """The host's own measure of Ctrl+C to the end of the main loop, in seconds (None: not printed)."""
    found = re.search(r"the main loop ended ([0-9.]+) ms after Ctrl\+C", text)
    return float(found.group(1)) / 1000 if found else None


class ClientWorkBudget(unittest.TestCase):
    def run_case(self, name, load, test_every=0.0, longest_piece=False):
        """test_every: the watcher also sends a Test that often, whose answer must come within a few frames, and
        the frames must start on time (no drain of the requests runs past a frame's due time). longest_piece: no
        single piece of client work, up to the end of the load's sessions, passes LONGEST_PIECE_US."""
        host = vlload.Host(WINE_ROOT, HOST_EXE, RUNNER, name)
        watcher = vlload.periodic_plan(1, 10, test_every=test_every)
        waits = None
        try:
            self.assertTrue(host.wait_ready(), host.text())
            waits = vlload.RunWaitSampler(host).start()
            # A busy machine can hold up the watcher's own process or the host for part of a window, and the
            # host alone falls short of 60 frames a second there: the frames and the watcher are judged against
            # the host and the watcher alone, and when a window falls short both are measured once more and
            # the second pair is judged.
            # The main thread is pinned to one processor, which other processes share: one preempted piece of
            # client work shows as long as the wait (3 to 7 ms seen beside four builds), so a bounded piece
            # gets a third window.
            for attempt in (1, 2, 3) if longest_piece else (1, 2):
                start, end, reports = vlload.run_clients(host.port, watcher, WINDOW)
                self.assertEqual(vlload.errors(reports), [])
                alone_fps = host.frames_per_second(start, end + 0.5)
                alone = vlload.merge_periodic(reports)["slowest"]
                start, end, reports = vlload.run_clients(host.port, watcher + load, WINDOW)
                self.assertEqual(vlload.errors(reports), [])
                fps = host.frames_per_second(start, end + 0.5)
                watched = vlload.merge_periodic(reports)
                if longest_piece:
                    # The load's sessions end as the window does: the stats of the second they ended in.
                    time.sleep(max(0.0, end + 1.5 - time.monotonic()))
                work = vlload.longest_unheld_work(host, waits, start, end + (1.5 if longest_piece else 0.5))
                others = [r for r in reports if r["kind"] != "periodic"]
                print("  %s (window %d): host %.1f frames/s (alone %.1f); watcher %.1f replies/s (alone %.1f), longest "
                      "gap %.1f frames (its own longest stall %.1f)%s; longest client work %d us (%s), %d us less %d us "
                      "the machine held the host up; %s; load average %.2f" % (
                          name, attempt, fps, alone_fps, watched["slowest"], alone, watched["gap_frames"],
                          watched["stall_frames"], "; its Tests answered in %.1f ms (p50), %.1f ms (p99), %d" % (
                              watched["rtt_p50"] * 1000, watched["rtt_p99"] * 1000, watched["tests"])
                          if test_every else "", work[0], work[1], work[2], work[3], others, os.getloadavg()[0]),
                      flush=True)
                self.assertEqual(watched["lost"], 0)
                self.assertEqual(watched["exceptions"], 0)
                for r in others:
                    self.assertEqual(r.get("closes", 0), 0, r)
                    self.assertEqual(r.get("exceptions", 0), 0, r)
                    self.assertEqual(r.get("out_of_order", 0), 0, r)
                    if "rounds" in r:
                        self.assertGreater(r["rounds"], 0, r)
                late_us = frames_late_us(host, start + 1.0, end + 0.5, "work_began")
                shares_us = most_session_requests_us(host, start + 1.0, end + 0.5)
                if test_every:
                    print("  %s (window %d): the most one client's requests took of a frame interval (us, each "
                          "second's median) %s" % (name, attempt, shares_us), flush=True)
                    print("  %s (window %d): past their due time (us, median of each second) the frames started %s, "
                          "the last piece of client work before them began %s and ended %s"
                          % (name, attempt, frames_late_us(host, start + 1.0, end + 0.5), late_us,
                             frames_late_us(host, start + 1.0, end + 0.5, "work_ended")), flush=True)
                answered = not test_every or (watched["tests"] > 0 and watched["rtt_p50"] <= RTT_P50 and
                                              watched["rtt_p99"] <= RTT_P99 and late_us and
                                              statistics.median(late_us) <= LATE_MEDIAN_US and shares_us and
                                              statistics.median(shares_us) <= SESSION_REQUESTS_US)
                bounded = not longest_piece or work[0] <= LONGEST_PIECE_US
                if fps >= 0.9 * alone_fps and watched["slowest"] >= 0.9 * alone and answered and bounded:
                    break
            self.assertGreaterEqual(fps, 0.9 * alone_fps, "the host's frames a second beside the load, against alone")
            self.assertGreaterEqual(watched["slowest"], 0.9 * alone, "the watcher's data beside the load")
            if longest_piece:
                self.assertLessEqual(work[0], LONGEST_PIECE_US, "the longest piece of client work (us), less the "
                                     "time the machine held the host up: %s, %d us less %d us" % work[1:])
            if test_every:
                self.assertGreater(watched["tests"], 0, "the watcher's Tests beside the load")
                self.assertLessEqual(watched["rtt_p50"], RTT_P50, "the watcher's Tests beside the load (p50, s)")
                self.assertLessEqual(watched["rtt_p99"], RTT_P99, "the watcher's Tests beside the load (p99, s)")
                self.assertTrue(late_us, "the host's frame stats")
                self.assertLessEqual(statistics.median(late_us), LATE_MEDIAN_US,
                                     "how late past the frames' due time the last piece of client work before "
                                     "them began, beside the load (us, the median of each second's)")
                self.assertTrue(shares_us, "the host's frame stats")
                self.assertLessEqual(statistics.median(shares_us), SESSION_REQUESTS_US,
                                     "the most one client's requests took of a frame interval beside the load "
                                     "(us, the median of each second's median)")

            self.ctrl_c_during(host, load)
        finally:
            if waits:
                waits.stop()
            host.close()

    def ctrl_c_during(self, host, load):
        context = multiprocessing.get_context("fork")
        out = context.Queue()
        window = vlload.Window(context, len(load))
        processes = [context.Process(target=worker, args=(host.port,) + tuple(args) + (window, out), daemon=True)
                     for worker, args in load]
        for p in processes:
            p.start()
        try:
            self.assertTrue(window.open(1.0, 60.0), "the load was not set up")
            time.sleep(3.0)
            took = host.interrupt()
        finally:
            for p in processes:
                p.kill()
                p.join()
        after = loop_end_after_ctrl_c(host.text())
        print("  the main loop ended %s s after Ctrl+C on the host's clock; the host ended %s s after" % (
            "%.3f" % after if after is not None else "?", "%.2f" % took if took is not None else "> 30"), flush=True)
        self.assertIsNotNone(after, host.text()[-2000:])
        self.assertLessEqual(after, 0.2, "seconds from Ctrl+C to the end of the main loop, during the load")

    def test_client_data_writes_beside_on_set_readers(self):
        self.run_case("budget_writes", vlload.sessions_plan(32, "onset", 500, per_process=8)
                      + [(vlload.writer_worker, (60,))])

    def test_answers_that_do_not_change(self):
        self.run_case("budget_unchanged", vlload.sessions_plan(32, "unchanged", 60, per_process=8))

    def test_many_objects(self):
        self.run_case("budget_objects", [(paths.holder_worker, (1, 1000))] * 8)

    def test_search_over_every_object(self):
        self.run_case("budget_search", [(paths.holder_worker, (1, 1000))] * 2
                      + [(paths.repeat_worker, ("search_small", 1))], longest_piece=True)

    def test_search_of_large_answers_over_every_object(self):
        # 2000 answers of 65 KB a search (255 STRING256 datums), then the holders' sessions end with their objects.
        self.run_case("budget_search_large", [(paths.holder_worker, (1, 1000))] * 2
                      + [(paths.repeat_worker, ("search", 1))], longest_piece=True)

    def test_a_client_flooding_facility_lists(self):
        # As many lists as its connection lets wait for the main thread (64 KiB): its own queue, not the watcher's.
        self.run_case("budget_facilities", [(paths.repeat_worker, ("facilities", 2000))], test_every=0.1)

    def test_a_client_flooding_ground_grids(self):
        self.run_case("budget_grids", [(paths.repeat_worker, ("ground", 1000))], test_every=0.1)

    def test_many_heavy_sessions(self):
        self.run_case("budget_heavy", vlload.sessions_plan(60, "heavy", 4, per_process=10))


# Cut and uncut on-set walks: what a session of many kinds of on-set request receives over a series of writes, with
# nothing else to do and beside readers whose answers take many frames of shares.
ONSET_PIECES, ONSET_PIECE = 64, 16
ONSET_KINDS = (0, c.FLAG_CHANGED, c.FLAG_CHANGED | c.FLAG_TAGGED, c.FLAG_TAGGED)


def onset_writes():
    """The writes: unchanged, one piece changed, several, the whole area, and back."""
    size = ONSET_PIECES * ONSET_PIECE
    area = bytearray(size)
    out = []
    for n in range(16):
        if n % 4 == 1:
            area[(n * 37) % size] ^= 0x5A
        elif n % 4 == 2:
            area[:] = bytes((n + i) % 251 for i in range(size))
        elif n == 11:
            area[:] = bytes(size)
        out.append(bytes(area))
    return out


def onset_setup(session, area_name, requests, first_id, load):
    """Definition 1: the area in 64 pieces; 2: one piece of it whole. The requests: every kind of flags, interval,
    limit and origin in turn (load: tagged changed-only of definition 1, costly to build, small to send)."""
    size = ONSET_PIECES * ONSET_PIECE
    batch = session.request("MapClientDataNameToID", szClientDataName=area_name, ClientDataID=1)
    for piece in range(ONSET_PIECES):
        batch += session.request("AddToClientDataDefinition", DefineID=1, dwOffset=piece * ONSET_PIECE,
                                 dwSizeOrType=ONSET_PIECE, fEpsilon=0.0, DatumID=piece + 1)
    batch += session.request("AddToClientDataDefinition", DefineID=2, dwOffset=0, dwSizeOrType=size, fEpsilon=0.0,
                             DatumID=c.NO_DATUM_ID)
    for r in range(requests):
        if load:
            define, flags, origin, interval, limit = 1, c.FLAG_CHANGED | c.FLAG_TAGGED, 0, 0, 0
        else:
            define, flags, origin, interval, limit = 1 + r % 2, ONSET_KINDS[(r // 2) % 4], r % 3, (r // 3) % 3, r % 7
        batch += session.request("RequestClientData", ClientDataID=1, RequestID=first_id + r, DefineID=define,
                                 Period=c.PERIOD_ON_SET, Flags=flags, origin=origin, interval=interval, limit=limit)
    session.sock.sendall(batch + vlload.test_message(session.send_id + 1, 7))
    while not any(reply_id == vlload.REPLY_TEST_ECHO for reply_id, _ in session.read()):
        pass


class OnSetWalks(unittest.TestCase):
    """A cut on-set walk gives each client what the uncut walk gives, byte for byte and in the same order."""

    def run_writes(self, host, area_name, load_sessions):
        writer = vlload.Session(host.port, "on-set writer")
        size = ONSET_PIECES * ONSET_PIECE
        writer.sock.sendall(writer.request("MapClientDataNameToID", szClientDataName=area_name, ClientDataID=1)
                            + writer.request("CreateClientData", ClientDataID=1, dwSize=size, Flags=0)
                            + writer.request("AddToClientDataDefinition", DefineID=1, dwOffset=0, dwSizeOrType=size,
                                             fEpsilon=0.0, DatumID=c.NO_DATUM_ID))
        readers = [vlload.Session(host.port, "on-set reader %d" % i) for i in range(2)]
        load = [vlload.Session(host.port, "on-set load %d" % i) for i in range(load_sessions)]
        # The load's requests come first in each write's walk of its session, the readers' are spread among theirs.
        for s in load:
            onset_setup(s, area_name, 500, 1, True)
        for i, s in enumerate(readers):
            onset_setup(s, area_name, 250, 1 + i, False)
        for s in readers + load:
            s.sock.setblocking(False)
        selector = selectors.DefaultSelector()
        for s in readers + load:
            selector.register(s.sock, selectors.EVENT_READ, s)
        streams = {s: [] for s in readers}
        for data in onset_writes():
            writer.sock.sendall(writer.request("SetClientData", ClientDataID=1, DefineID=1, Flags=0, dwReserved=0,
                                               cbUnitSize=size, pDataSet=data))
        # Every answer owed is given at last: the stream ends when nothing more comes for a while.
        quiet_since, deadline = time.monotonic(), time.monotonic() + 120
        while time.monotonic() - quiet_since < 3.0 and time.monotonic() < deadline:
            for s, messages in vlload.readable(selector, 0.05):
                self.assertIsNotNone(messages, "a session was closed")
                if s in streams and messages:
                    streams[s].extend(messages)
                    quiet_since = time.monotonic()
                elif messages:
                    quiet_since = time.monotonic()
        for s in [writer] + readers + load:
            s.sock.close()
        return [streams[s] for s in readers]

    def test_a_cut_on_set_walk_answers_as_the_uncut_walk_does(self):
        host = vlload.Host(WINE_ROOT, HOST_EXE, RUNNER, "budget_onset").ready()
        try:
            alone = self.run_writes(host, "on-set walks alone", 0)
            started = time.monotonic()
            beside = self.run_writes(host, "on-set walks beside", 24)
            work = vlload.longest_work(host, started, time.monotonic())
            stats = [line for at, line in list(host.lines) if at >= started and "frame stats" in line]
        finally:
            host.close()
        owed = [float(x) for line in stats for x in re.findall(r"\bframe_chain_us=([0-9.]+)", line)]
        print("  on-set walks: %s answers alone, %s beside 24 loaded sessions (frame chain us a second %s, "
              "longest piece %d us: %s)" % ([len(a) for a in alone], [len(b) for b in beside],
                                            ["%.0f" % x for x in owed[:8]], work[0], work[1]), flush=True)
        for a, b in zip(alone, beside):
            self.assertTrue(all(reply_id == vlload.REPLY_CLIENT_DATA for reply_id, _ in a), a[:3])
            self.assertGreater(len(a), 16)
            for n, (x, y) in enumerate(zip(a, b)):
                self.assertEqual(x, y, "answer %d: request %d (alone) and %d (beside)" % (
                    n, struct.unpack_from("<I", x[1], 12)[0], struct.unpack_from("<I", y[1], 12)[0]))
            self.assertEqual(len(a), len(b), "answers given")
        # The load's walks were cut and finished in the frames after the writes (on the frame's chain).
        self.assertGreater(max(owed), 0.0)


class AfterAStall(unittest.TestCase):
    def test_the_frames_after_a_stall_catch_the_simulation_up_a_little_at_a_time(self):
        """2000 aircraft in flight (each moves at every simulation frame); a client holds the main thread in a
        synchronous block for its timeout of 1 s. The watcher's data (every visual frame) stops for the block and
        comes every frame again after it: the simulation frames owed are run over the frames that follow, not all
        in the first (before, a second of them took 0.9 s, and the frames after it were 0.5 and 0.25 s long)."""
        host = vlload.Host(WINE_ROOT, HOST_EXE, RUNNER, "budget_stall").ready()
        try:
            holders = []
            for i in range(2):
                s = vlload.Session(host.port, "stall holder %d" % i)
                paths.holder_setup(s, 1000)
                holders.append(s)
            for s in holders:
                made, deadline = 0, time.monotonic() + 120
                while made < 1000 and time.monotonic() < deadline:
                    made += sum(reply_id in (12, vlload.REPLY_EXCEPTION) for reply_id, _ in s.read())
            watcher = vlload.Session(host.port, "stall watcher")
            vlload.data_setup(watcher, 10)
            arrivals, stop = [], threading.Event()

            def watch():
                watcher.sock.settimeout(0.2)
                while not stop.is_set():
                    try:
                        arrivals.extend(time.monotonic() for reply_id, _ in watcher.read()
                                        if reply_id == vlload.REPLY_OBJECT_DATA)
                    except (TimeoutError, socket.timeout):
                        pass
            reader = threading.Thread(target=watch, daemon=True)
            reader.start()
            time.sleep(3.0)
            blocker = vlload.Session(host.port, "stall blocker")
            blocked_at = time.monotonic()
            blocker.sock.sendall(blocker.request("SetSynchronousTimeout", fTimeSeconds=1.0)
                                 + blocker.request("RequestSynchronousBlock", RequestID=1, Period=1, Flags=4, origin=0,
                                                   interval=0, limit=0))
            time.sleep(4.0)
            stop.set()
            reader.join()
        finally:
            host.close()
        gaps = [(b - a) for a, b in zip(arrivals, arrivals[1:]) if a >= blocked_at - 0.2]
        self.assertGreater(len(gaps), 60, "the watcher's data after the block")
        block = max(range(len(gaps)), key=lambda i: gaps[i])
        after = gaps[block + 1:block + 41]
        print("  after a stall: the block held the data %.3f s; the 40 waits after it up to %.3f s" % (
            gaps[block], max(after)), flush=True)
        self.assertGreaterEqual(gaps[block], 0.9, "the block held the main thread")
        self.assertLess(gaps[block], 1.5, "the block and the first frame after it, in seconds")
        self.assertLess(max(after), 0.25, "the longest wait for the watcher's data after the block, in seconds")


class CutWork(unittest.TestCase):
    """Work a client's request causes beyond the shares goes on in later turns; the client sees it as if whole."""

    WAIT = 60.0

    @classmethod
    def setUpClass(cls):
        cls.host = vlload.Host(WINE_ROOT, HOST_EXE, RUNNER, "budget_cut").ready()

    @classmethod
    def tearDownClass(cls):
        cls.host.close()

    def connect(self, name):
        client = Client(self.host.port, name=name, timeout=self.WAIT)
        self.addCleanup(client.close)
        return client

    def test_a_search_of_many_large_answers_is_cut_and_resumed_in_order(self):
        client = self.connect("cut search")
        client.add_to_data_definition(1, "PLANE LATITUDE", "degrees")
        client.add_to_data_definition(1, "PLANE LONGITUDE", "degrees")
        client.request_data_on_sim_object(1, 1)
        latitude, longitude = struct.unpack_from("<2d", client.wait_for("ObjectData").data)
        made = set()
        for i in range(200):
            client.send("AICreateSimulatedObject", szContainerTitle="cut search object %d" % i,
                        InitPos=init_position(latitude + 0.0005 * (i % 15), longitude + 0.0005 * (i // 15), 3000.0),
                        RequestID=100 + i)
        for _ in range(200):
            made.add(client.wait_for("AssignedObjectId").object_id)
        for _ in range(255):
            client.add_to_data_definition(2, "TITLE", "", datum_type=c.DATUM_STRING256)
        client.subscribe_to_system_event(7, "Frame")
        client.send("RequestDataOnSimObjectType", RequestID=50, DefineID=2, dwRadiusMeters=20000,
                    type=c.OBJECT_KIND_ALL)
        client.send("Test", type=77)
        stream = []
        deadline = time.monotonic() + self.WAIT
        while not any(r.name == "TestEcho" for r in stream) and time.monotonic() < deadline:
            stream.extend(client.replies(seconds=0.2))
        answers = [i for i, r in enumerate(stream) if r.name == "ObjectDataByType" and r.request_id == 50]
        self.assertTrue(answers, [r.name for r in stream][:20])
        found = [stream[i] for i in answers]
        n = found[0].out_of
        self.assertGreaterEqual(n, 200)
        self.assertEqual([r.entry_number for r in found], list(range(1, n + 1)), "every answer once, in order")
        self.assertTrue(made <= {r.object_id for r in found})
        echo = [i for i, r in enumerate(stream) if r.name == "TestEcho"]
        self.assertEqual(len(echo), 1, "the Test sent after the search")
        self.assertGreater(echo[0], answers[-1], "the Test sent after the search is answered after its answers")
        self.assertEqual(stream[echo[0]].type, 77)
        frames = [r for r in stream[answers[0]:answers[-1]] if r.name == "EventFrame"]
        self.assertGreater(len(frames), 0, "the search's answers were given in more than one turn")
        # Each answer is what a request of that object alone gives (the titles do not change).
        client.send("UnsubscribeFromSystemEvent", EventID=7)
        for r in found:
            client.request_data_on_sim_object(60, 2, object_id=r.object_id)
            alone = client.wait_for(lambda x: x.name == "ObjectData" and x.request_id == 60)
            self.assertEqual((r.object_id, r.define_id, r.datum_count, len(r.raw)),
                             (alone.object_id, alone.define_id, alone.datum_count, len(alone.raw)))
            self.assertEqual(r.data, alone.data, "the answer for object %d" % r.object_id)
        for object_id in made:
            client.send("AIRemoveObject", ObjectID=object_id, RequestID=999)
        print("  a search of %d answers of %d bytes: given over %d frames; the Test after it answered after them"
              % (n, len(found[0].raw), len(frames) + 1), flush=True)

    def test_a_paused_simulator_answers_on_set_requests_owed_by_writes(self):
        writer = self.connect("paused writer")
        # Each write owes more than the walks outside the frame may take (3 ms in all): 6000 answers of 1 KB
        # took about 7 ms on the machines of this project; the rest is answered in the paused frames.
        readers = [self.connect("paused reader %d" % i) for i in range(6)]
        size, requests = 1024, 1000
        for client in [writer] + readers:
            client.send("MapClientDataNameToID", szClientDataName="paused area", ClientDataID=1)
            client.send("AddToClientDataDefinition", DefineID=1, dwOffset=0, dwSizeOrType=size, fEpsilon=0.0,
                        DatumID=c.NO_DATUM_ID)
        writer.send("CreateClientData", ClientDataID=1, dwSize=size, Flags=0)
        writer.sync()
        for client in readers:
            for r in range(requests):
                client.send("RequestClientData", ClientDataID=1, RequestID=r + 1, DefineID=1,
                            Period=c.PERIOD_ON_SET, Flags=0, origin=0, interval=0, limit=0)
            client.sync()
        writer.map_client_event_to_sim_event(10, "PAUSE_ON")
        writer.map_client_event_to_sim_event(11, "PAUSE_OFF")
        # The group id is the priority (flag 0x10): the event goes to the simulator at once. The simulation runs
        # again before the writer leaves (a request still queued when its session ends may go unhandled), or the
        # next test would meet a paused simulator.
        def resume():
            writer.transmit_client_event(11, group_id=1, flags=0x10)
            writer.sync()
        self.addCleanup(resume)
        writer.subscribe_to_system_event(20, "Paused")
        writer.transmit_client_event(10, group_id=1, flags=0x10)
        writer.wait_for(lambda r: r.name == "Event" and r.event_id == 20)
        writes = 3
        for w in range(writes):
            writer.send("SetClientData", ClientDataID=1, DefineID=1, Flags=0, dwReserved=0, cbUnitSize=size,
                        pDataSet=bytes([w + 1]) * size)
        for client in readers:
            got = []
            deadline = time.monotonic() + self.WAIT
            while len(got) < writes * requests and time.monotonic() < deadline:
                got.extend(r for r in client.replies(seconds=0.2) if r.name == "ClientData")
            self.assertEqual(len(got), writes * requests, "on-set answers while paused")
            # Each write's requests once, in ascending id, the writes in order.
            self.assertEqual([x.request_id for x in got], list(range(1, requests + 1)) * writes)
            # An answer given after a later write carries the area as it is then: on a busy machine the second
            # write may land before the first write's answers have all gone. The contents never go back.
            values = [x.data[0] for x in got]
            self.assertEqual(values, sorted(values), "an answer older than the one before it")
            self.assertTrue(1 <= values[0] <= writes)
            self.assertEqual(values[-1], writes)


if __name__ == "__main__":
    WINE_ROOT, HOST_EXE, RUNNER = sys.argv[1:4]
    result = unittest.main(argv=sys.argv[:1] + sys.argv[4:], exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
