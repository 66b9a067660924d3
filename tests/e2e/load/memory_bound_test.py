#!/usr/bin/env python3
"""No client can take the host's memory: host.exe -SERVE under Wine, native Linux clients over loopback TCP.

    memory_bound_test.py <wine-root> <host.exe> <run-test.sh>

128 slow readers (a 4 KiB receive buffer, one byte read a second) each ask for a 61,480-byte answer at every
visual frame, beside a watcher of ten datums. The host keeps serving, its memory stays within what the
transport may hold for its clients plus a margin, every slow reader is closed with the trace line, the watcher
keeps its data of every frame, and once the readers have gone the host gives their memory back.
"""

import os
import struct
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import slow_readers  # noqa: E402
import vlload  # noqa: E402
from velalink import constants as c  # noqa: E402
from velalink.client import Client  # noqa: E402

WINE_ROOT = HOST_EXE = RUNNER = None
BOUND_MIB = 256     # what the transport may hold for all its clients (kTransportMemoryBound)
MARGIN_MIB = 64     # the host's own growth beside it: answers being built, sockets' buffers, the trace
RETURNED_MIB = 32   # what the host may keep of a peak once the readers have gone
READERS = 128
# Readers that take nothing are closed 10 s after their writes stopped moving; the window outlasts that.
WINDOW = 20.0


class MemoryBound(unittest.TestCase):
    host = None

    @classmethod
    def setUpClass(cls):
        cls.host = slow_readers.TracedHost(WINE_ROOT, HOST_EXE, RUNNER, "memory_bound",
                                           max_clients=READERS + 8).ready()

    @classmethod
    def tearDownClass(cls):
        cls.host.close()

    def test_a_reader_that_pauses_has_its_answers_wait_and_is_served_again(self):
        """Alone beside nobody, a client may hold 16 MiB; its periodic answers wait once it holds half that."""
        host, limit = self.host, 16 * 1024 * 1024
        s = slow_readers.slow_session(host.port, "pausing")
        try:
            began = time.monotonic()
            time.sleep(6.0)  # reads nothing: its answers pile up to its share, then wait
            s.setblocking(True)
            s.settimeout(5.0)
            framed = vlload.Session.__new__(vlload.Session)
            framed.buffer = bytearray()
            answers, served_again = 0, 0
            resumed = time.monotonic()
            while time.monotonic() - resumed < 8.0:
                data = s.recv(1 << 20)
                self.assertTrue(data, "the host closed a client that paused")
                for reply_id, _ in framed.take(data):
                    self.assertEqual(reply_id, vlload.REPLY_OBJECT_DATA)
                    answers += 1
                    if time.monotonic() - resumed > 5.0:
                        served_again += 1
            held = max(int(line.rsplit("velalink_held_kib=", 1)[1].split()[0]) for at, line in list(host.lines)
                       if at >= began and "velalink_held_kib=" in line)
            print("  a client that paused 6 s: the host held %.1f MiB for it at most; %d answers in the 8 s after, "
                  "%d in the last 3" % (held / 1024, answers, served_again), flush=True)
            self.assertLess(held * 1024, limit // 2 + 4 * 65536, "what the host held for it: its share, no more")
            self.assertGreater(served_again, 60, "answers of every frame again once it read")
        finally:
            s.close()

    def test_a_paused_readers_on_set_and_limited_answers_wait_for_it_and_none_is_lost(self):
        """What a paused client's share holds back is owed, not dropped: each write's on-set answer, in order, the
        last carrying the area as last written, and every answer of a limited request, once it reads."""
        host, writes, limit = self.host, 3, 5
        s = slow_readers.slow_session(host.port, "paused on-set reader")
        writer = Client(host.port, name="paused on-set writer", timeout=30.0)
        self.addCleanup(writer.close)
        try:
            began = time.monotonic()
            area = [("MapClientDataNameToID", dict(szClientDataName="paused reader area", ClientDataID=1)),
                    ("AddToClientDataDefinition", dict(DefineID=1, dwOffset=0, dwSizeOrType=64, fEpsilon=0.0,
                                                       DatumID=c.NO_DATUM_ID))]
            for name, fields in area:
                writer.send(name, **fields)
            writer.send("CreateClientData", ClientDataID=1, dwSize=64, Flags=0)
            writer.sync()
            # The limited request's answers fall due 200 frames on, after its share filled (about 140 frames of
            # 61,480-byte answers), whatever the frame rate.
            batch = b"".join(vlload.build_request(name, 900 + i, **fields) for i, (name, fields) in enumerate(area))
            batch += vlload.build_request("RequestClientData", 910, ClientDataID=1, RequestID=3, DefineID=1,
                                          Period=c.PERIOD_ON_SET, Flags=0, origin=0, interval=0, limit=0)
            batch += vlload.build_request("AddToDataDefinition", 911, DefineID=2, DatumName="PLANE LATITUDE",
                                          UnitsName="degrees", DatumType=c.DATUM_FLOAT64, fEpsilon=0.0,
                                          DatumID=c.NO_DATUM_ID)
            batch += vlload.build_request("RequestDataOnSimObject", 912, RequestID=2, DefineID=2,
                                          ObjectID=c.USER_OBJECT, Period=c.PERIOD_VISUAL_FRAME, Flags=0, origin=200,
                                          interval=0, limit=limit)
            s.setblocking(True)
            s.sendall(batch)
            s.setblocking(False)

            def held_kib():
                return max([int(line.rsplit("velalink_held_kib=", 1)[1].split()[0]) for at, line in
                            list(host.lines) if at >= began and "velalink_held_kib=" in line] or [0])
            deadline = time.monotonic() + 30.0
            while held_kib() < 7 * 1024 and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertGreaterEqual(held_kib(), 7 * 1024, "the paused reader's answers reach its share")
            for i in range(writes):
                writer.send("SetClientData", ClientDataID=1, DefineID=1, Flags=0, dwReserved=0, cbUnitSize=64,
                            pDataSet=bytes([i + 1]) * 64)
                writer.sync()
            time.sleep(3.0)  # the limited request's ticks pass while the share is full
            s.setblocking(True)
            s.settimeout(5.0)
            framed = vlload.Session.__new__(vlload.Session)
            framed.buffer = bytearray()
            on_set, limited = [], 0
            resumed = time.monotonic()
            while time.monotonic() - resumed < 10.0 and (len(on_set) < writes or limited < limit):
                data = s.recv(1 << 20)
                self.assertTrue(data, "the host closed a client that paused")
                for reply_id, message in framed.take(data):
                    request_id = struct.unpack_from("<I", message, 12)[0]
                    if reply_id == vlload.REPLY_CLIENT_DATA and request_id == 3:
                        on_set.append(message[40])
                    elif reply_id == vlload.REPLY_OBJECT_DATA and request_id == 2:
                        limited += 1
            print("  a reader paused at its share: %d on-set answers of %d writes (%s), %d of %d limited answers"
                  % (len(on_set), writes, on_set, limited, limit), flush=True)
            self.assertEqual(len(on_set), writes, "on-set answers once it read")
            self.assertEqual(on_set, sorted(on_set), "the writes' answers in order")
            self.assertEqual(on_set[-1], writes, "the last answer carries the last write")
            self.assertEqual(limited, limit, "a limited request's answers once it read")
        finally:
            s.close()

    def test_slow_readers_cannot_take_the_hosts_memory(self):
        host = self.host
        time.sleep(1.0)
        start_kib = host.memory_kib()[0]
        plan = vlload.periodic_plan(1, 10) + [(slow_readers.slow_reader_worker, (READERS // 2,))] * 2
        peak = {}
        sampler = threading.Thread(target=lambda: peak.setdefault(
            "kib", slow_readers.sample_memory(host, time.monotonic() + WINDOW + 20)), daemon=True)
        sampler.start()
        start, end, reports = vlload.run_clients(host.port, plan, WINDOW)
        fps = host.frames_per_second(start, end)
        self.assertEqual(vlload.errors(reports), [])
        watched = vlload.merge_periodic(reports)
        slow = [r for r in reports if r["kind"] == "slow"]
        closed = sum(r["closed"] for r in slow)
        sampler.join()
        time.sleep(3.0)  # the closed slots' writes end and their blocks go
        after_kib = host.memory_kib()[0]
        print("  host %.1f frames/s; watcher %.1f replies/s, longest gap %.1f frames (its own longest stall %.1f); "
              "%d of %d readers closed (the last after %s s), %d trace lines; host memory %.0f MiB at the start, "
              "%.0f at the peak, %.0f after" % (fps, watched["slowest"], watched["gap_frames"], watched["stall_frames"],
                                                closed, READERS, max((r["last_closed_s"] or 0) for r in slow),
                                                host.over_limit_closes(), start_kib / 1024, peak["kib"] / 1024,
                                                after_kib / 1024), flush=True)
        self.assertIsNone(host.process.poll(), "the host ended:\n" + host.text()[-3000:])
        self.assertEqual(watched["lost"], 0, "the watcher lost its session")
        self.assertEqual(watched["exceptions"], 0)
        self.assertLess((peak["kib"] - start_kib) / 1024, BOUND_MIB + MARGIN_MIB, "the host's growth, MiB")
        self.assertEqual(closed, READERS, "slow readers the host closed")
        self.assertGreaterEqual(host.over_limit_closes(), READERS, "closes traced")
        host.assert_watcher_gap(self, watched, start, end + 0.5)
        self.assertGreater(watched["slowest"], 0.9 * fps, "the watcher's data of every frame, per second")
        self.assertLess((after_kib - start_kib) / 1024, RETURNED_MIB, "what the host kept after the readers")


if __name__ == "__main__":
    WINE_ROOT, HOST_EXE, RUNNER = sys.argv[1:4]
    result = unittest.main(argv=sys.argv[:1] + sys.argv[4:], exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
