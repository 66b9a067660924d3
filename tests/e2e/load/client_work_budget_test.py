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
  order (paths.py).
The host must keep 55 frames a second, the watcher 0.9 of its rate alone, and the main loop must end within 0.2 s
of Ctrl+C on the host's own clock. The host's frame stats name the longest piece of client work of each second.
A window that falls short is measured once more (a busy machine may hold up a process for part of one).
"""

import multiprocessing
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import paths  # noqa: E402
import vlload  # noqa: E402

WINE_ROOT = HOST_EXE = RUNNER = None
WINDOW = 4.0


def loop_end_after_ctrl_c(text):
    """The host's own measure of Ctrl+C to the end of the main loop, in seconds (None: not printed)."""
    found = re.search(r"the main loop ended ([0-9.]+) ms after Ctrl\+C", text)
    return float(found.group(1)) / 1000 if found else None


class ClientWorkBudget(unittest.TestCase):
    def run_case(self, name, load):
        host = vlload.Host(WINE_ROOT, HOST_EXE, RUNNER, name)
        try:
            self.assertTrue(host.wait_ready(), host.text())
            _, _, reports = vlload.run_clients(host.port, vlload.periodic_plan(1, 10), WINDOW)
            self.assertEqual(vlload.errors(reports), [])
            alone = vlload.merge_periodic(reports)["slowest"]

            # A busy machine can hold up the watcher's own process or the host for part of a window: a second
            # window is measured when the first falls short, and the better of the two is judged.
            for attempt in (1, 2):
                start, end, reports = vlload.run_clients(host.port, vlload.periodic_plan(1, 10) + load, WINDOW)
                self.assertEqual(vlload.errors(reports), [])
                fps = host.frames_per_second(start, end + 0.5)
                watched = vlload.merge_periodic(reports)
                work = vlload.longest_work(host, start, end + 0.5)
                others = [r for r in reports if r["kind"] != "periodic"]
                print("  %s (window %d): host %.1f frames/s; watcher %.1f replies/s (alone %.1f), longest gap %.1f "
                      "frames (its own longest stall %.1f); longest client work %d us (%s); %s" % (
                          name, attempt, fps, watched["slowest"], alone, watched["gap_frames"],
                          watched["stall_frames"], work[0], work[1], others), flush=True)
                self.assertEqual(watched["lost"], 0)
                self.assertEqual(watched["exceptions"], 0)
                for r in others:
                    self.assertEqual(r.get("closes", 0), 0, r)
                    self.assertEqual(r.get("exceptions", 0), 0, r)
                    self.assertEqual(r.get("out_of_order", 0), 0, r)
                    if "rounds" in r:
                        self.assertGreater(r["rounds"], 0, r)
                if fps >= 55.0 and watched["slowest"] >= 0.9 * alone:
                    break
            self.assertGreaterEqual(fps, 55.0, "the host's frames a second beside the load")
            self.assertGreaterEqual(watched["slowest"], 0.9 * alone, "the watcher's data beside the load")

            self.ctrl_c_during(host, load)
        finally:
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
                      + [(paths.repeat_worker, ("search_small", 1))])

    def test_many_heavy_sessions(self):
        self.run_case("budget_heavy", vlload.sessions_plan(60, "heavy", 4, per_process=10))


if __name__ == "__main__":
    WINE_ROOT, HOST_EXE, RUNNER = sys.argv[1:4]
    result = unittest.main(argv=sys.argv[:1] + sys.argv[4:], exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
