#!/usr/bin/env python3
"""A session's end costs the main thread a bounded piece, whatever it made: host.exe -SERVE at 60 frames a second
under Wine, native Linux clients over loopback TCP (vlload.py).

    session_end_budget_test.py <wine-root> <host.exe> <run-test.sh>

For each kind of thing a session can make (session_end_kinds.py: data definitions and their datums, periodic
requests, client-data bindings, areas, definitions and on-set requests, client events in notification groups,
input definitions, facility and system-event subscriptions, searches by type, thermals, views, camera definitions
and instances, observers, effects, stations, texts, menus, external simulations, objects) a client fills it to its
bounds and disconnects, while a watcher takes data every frame and sends a Test every 0.1 s. No piece of client
work after the end passes LONGEST_PIECE_US (the host's frame stats name the longest of each second: the close
itself, and the pieces what ended sessions left goes in on the frames after), and the watcher's replies all come,
in order. Before the views of an ended session closed a piece at a time, closing its 16 windows took 8 to 43 ms in
the one close piece.
"""

import os
import socket
import struct
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_end_kinds as kinds  # noqa: E402
import vlload  # noqa: E402

WINE_ROOT = HOST_EXE = RUNNER = None
# One session's share of a frame interval (2 ms) and one bounded piece past it (a view window's close, 32
# objects leaving the world), with room for a busy machine preempting the main thread (3 to 7 ms seen beside
# four builds): a kind whose end passes it is measured again, five times in all. A view window's close takes
# 0.5 to 3 ms, and at a load average of 11 to 18 one of a session's 16 closes was preempted past 6 ms in a
# third of the runs; the 16 closed in one piece took 8 to 110 ms.
LONGEST_PIECE_US = 6000
ATTEMPTS = 5
# After the end, the stats of the seconds the release ran in.
AFTER_END = 2.5


class Watcher:
    """A session with 10 datums every visual frame and a Test every 0.1 s, read on a thread of its own: each
    Test's echo must come, in the order sent."""

    def __init__(self, port):
        self.session = vlload.Session(port, "session end watcher")
        vlload.data_setup(self.session, 10)
        self.sent = self.echoed = self.data = 0
        self.out_of_order, self.exceptions, self.closed = [], 0, False
        self.longest_gap = 0.0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        s = self.session
        s.sock.settimeout(0.1)
        next_test, last_data = time.monotonic(), None
        while not self._stop.is_set():
            now = time.monotonic()
            if now >= next_test:
                self.sent += 1
                s.send_id += 1
                s.sock.sendall(vlload.test_message(s.send_id, self.sent))
                next_test = now + 0.1
            try:
                replies = s.read()
            except (TimeoutError, socket.timeout):
                continue
            except ConnectionError:
                self.closed = True
                return
            for reply_id, message in replies:
                if reply_id == vlload.REPLY_TEST_ECHO:
                    value = struct.unpack_from("<I", message, 28)[0]
                    if value != self.echoed + 1:
                        self.out_of_order.append((self.echoed, value))
                    self.echoed = value
                elif reply_id == vlload.REPLY_OBJECT_DATA:
                    at = time.monotonic()
                    if last_data is not None:
                        self.longest_gap = max(self.longest_gap, at - last_data)
                    last_data = at
                    self.data += 1
                elif reply_id == vlload.REPLY_EXCEPTION:
                    self.exceptions += 1

    def caught_up(self, timeout=30.0):
        """True once every Test sent has been echoed."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.echoed < self.sent:
            time.sleep(0.05)
        return self.echoed >= self.sent

    def stop(self):
        self._stop.set()
        self._thread.join()
        self.session.sock.close()


class SessionEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(WINE_ROOT, exist_ok=True)
        cls.host = vlload.Host(WINE_ROOT, HOST_EXE, RUNNER, "session_end_budget").ready()
        cls.waits = vlload.RunWaitSampler(cls.host).start()

    @classmethod
    def tearDownClass(cls):
        cls.waits.stop()
        cls.host.close()

    def end_once(self, name, build):
        """Fills the kind, lets the filling's own work pass, ends the session: the longest piece after it."""
        s = vlload.Session(self.host.port, "session end %s" % name)
        refusals, _ = kinds.fill(s, build(s))
        self.assertEqual(refusals, {}, "%s: a request within the bounds was refused" % name)
        time.sleep(1.6)
        ended = time.monotonic()
        s.sock.close()
        time.sleep(AFTER_END)
        return vlload.longest_unheld_work(self.host, self.waits, ended, time.monotonic())

    def test_a_session_that_filled_a_kind_to_its_bounds_ends_in_bounded_pieces(self):
        watcher = Watcher(self.host.port)
        try:
            for name, build in kinds.KINDS:
                with self.subTest(kind=name):
                    for attempt in range(1, ATTEMPTS + 1):
                        longest = self.end_once(name, build)
                        print("  %s (attempt %d): the longest piece after the end %d us (%s: %d us less %d us the "
                              "machine held the host up); load average %.2f"
                              % ((name, attempt) + longest + (os.getloadavg()[0],)), flush=True)
                        if longest[0] <= LONGEST_PIECE_US:
                            break
                    self.assertLessEqual(longest[0], LONGEST_PIECE_US, "%s: %s, %d us less %d us" % (
                        (name,) + longest[1:]))
            self.assertTrue(watcher.caught_up(), "the watcher's Tests: %d sent, %d echoed" % (
                watcher.sent, watcher.echoed))
        finally:
            watcher.stop()
        print("  the watcher: %d Tests echoed in order, %d data replies, the longest gap between them %.3f s"
              % (watcher.echoed, watcher.data, watcher.longest_gap), flush=True)
        self.assertFalse(watcher.closed, "the watcher's session was closed")
        self.assertEqual(watcher.out_of_order, [])
        self.assertEqual(watcher.exceptions, 0)
        self.assertGreater(watcher.data, 0)


if __name__ == "__main__":
    WINE_ROOT, HOST_EXE, RUNNER = sys.argv[1:4]
    result = unittest.main(argv=sys.argv[:1] + sys.argv[4:], exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
