#!/usr/bin/env python3
"""The simulation keeps its frames whatever clients send: host.exe -SERVE at 60 frames a second under Wine,
native Linux clients over loopback TCP (vlload.py).

    frames_under_load_test.py <wine-root> <host.exe> <run-test.sh>

- a few clients in Test ping-pong, and one client with 256 (or 1024) Tests in flight, leave the frames and every watching
  client's data of every visual frame coming;
- Ctrl+C during such a flood ends the host within a second or so;
- a heavy session (255 STRING256 datums, 1000 requests of them at every visual frame: 65 MB of answers a frame
  asked for) cannot take a watching client's frames.

The bounds are loose against the 60 a second asked for, so that a busy machine passes: the faults they catch
stop the frames for long stretches (a watcher waits many frames), or take a watcher's frames from it beside a
heavy session (against its rate alone in the same run).
"""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vlload  # noqa: E402

WINE_ROOT = HOST_EXE = RUNNER = None
WINDOW = 3.0


class FramesUnderLoad(unittest.TestCase):
    host = None

    @classmethod
    def setUpClass(cls):
        cls.host = vlload.Host(WINE_ROOT, HOST_EXE, RUNNER, "frames_under_load").ready()

    @classmethod
    def tearDownClass(cls):
        cls.host.close()

    def measure(self, plan):
        start, end, reports = vlload.run_clients(self.host.port, plan, WINDOW)
        self.window = (start, end + 0.5)
        self.assertEqual(vlload.errors(reports), [])
        fps = self.host.frames_per_second(start, end + 0.5)
        watched = vlload.merge_periodic(reports)
        others = [r for r in reports if r["kind"] != "periodic"]
        print("  host %.1f frames/s; watchers: slowest %.1f replies/s, longest gap %.1f frames (their own longest "
              "stall %.1f); %s" % (fps, watched["slowest"], watched["gap_frames"], watched["stall_frames"], others),
              flush=True)
        self.assertEqual(watched["lost"], 0)
        self.assertEqual(watched["exceptions"], 0)
        return fps, watched, others

    def assert_frames_kept(self, fps, watched):
        # Frames that stop while requests keep coming show as long waits; a machine short of processors only
        # slows them.
        self.host.assert_watcher_gap(self, watched, self.window[0], self.window[1])
        self.assertGreater(fps, 25.0, "the host's frames a second")
        self.assertGreater(watched["slowest"], 25.0, "a watcher's data of every visual frame, per second")

    def test_frames_keep_coming_under_ping_pong_clients(self):
        for pingpong in (3, 8):
            with self.subTest(pingpong=pingpong):
                plan = vlload.periodic_plan(4, 10) + [(vlload.pingpong_worker, (1,))] * pingpong
                fps, watched, others = self.measure(plan)
                self.assert_frames_kept(fps, watched)
                for r in others:
                    self.assertTrue(r["in_order"] and not r["closed"], r)
                    self.assertGreater(r["per_second"], 20.0, "each ping-pong client is answered as it asks")

    def test_frames_keep_coming_under_one_client_with_256_or_more_in_flight(self):
        for inflight in (256, 1024):
            with self.subTest(inflight=inflight):
                plan = vlload.periodic_plan(4, 10) + [(vlload.pingpong_worker, (inflight,))]
                fps, watched, others = self.measure(plan)
                self.assert_frames_kept(fps, watched)
                self.assertTrue(others[0]["in_order"] and not others[0]["closed"], others[0])
                self.assertGreater(others[0]["per_second"], 1000.0)

    def test_a_heavy_session_cannot_take_a_watchers_frames(self):
        _, alone, _ = self.measure(vlload.periodic_plan(1, 10))
        fps, watched, others = self.measure(vlload.periodic_plan(1, 10) + [(vlload.heavy_worker, ())])
        self.assert_frames_kept(fps, watched)
        self.assertGreater(watched["slowest"], 0.9 * alone["slowest"], "the watcher's data beside the heavy session")
        self.assertGreater(others[0]["answers"], 0, "the heavy session is served too")


def after_ctrl_c_ms(text, what):
    """The host's own measure of Ctrl+C to the line "host: <what> <ms> ms after Ctrl+C" (None: not printed)."""
    found = re.search(r"host: %s ([0-9.]+) ms after Ctrl\+C" % re.escape(what), text)
    return float(found.group(1)) if found else None


class CtrlCUnderLoad(unittest.TestCase):
    def test_ctrl_c_during_a_flood_ends_the_host_at_once(self):
        host = vlload.Host(WINE_ROOT, HOST_EXE, RUNNER, "ctrl_c_under_load")
        try:
            self.assertTrue(host.wait_ready(), host.text())
            import multiprocessing
            context = multiprocessing.get_context("fork")
            out = context.Queue()
            inflights = (1,) * 8 + (8, 256, 1024, 1024)
            window = vlload.Window(context, len(inflights))
            flood = [context.Process(target=vlload.pingpong_worker, args=(host.port, inflight, window, out),
                                     daemon=True) for inflight in inflights]
            for p in flood:
                p.start()
            self.assertTrue(window.open(1.0, 30.0), "the flooding clients were not set up")  # it goes on until the end
            time.sleep(2.0)
            took = host.interrupt()
            for p in flood:
                p.kill()
                p.join()
            # On the host's own clock: a busy machine delays the lines' arrival here by what it likes.
            text = host.text()
            loop_ms, end_ms = (after_ctrl_c_ms(text, what) for what in ("the main loop ended", "shut-down complete"))
            print("  the main loop ended %s ms and the shut-down %s ms after Ctrl+C by the host's clock; the host "
                  "ended %s s after it here" % (loop_ms, end_ms, "%.2f" % took if took is not None else "> 30"),
                  flush=True)
            self.assertIsNotNone(took, "the host did not end within 30 s of Ctrl+C")
            self.assertIsNotNone(loop_ms, text[-2000:])
            self.assertIsNotNone(end_ms, text[-2000:])
            self.assertLess(loop_ms, 1000.0, "milliseconds from Ctrl+C to the end of the main loop, during the flood")
            self.assertLess(end_ms, 3000.0, "milliseconds from Ctrl+C to the end of the host's shut-down")
        finally:
            host.close()


if __name__ == "__main__":
    WINE_ROOT, HOST_EXE, RUNNER = sys.argv[1:4]
    result = unittest.main(argv=sys.argv[:1] + sys.argv[4:], exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
