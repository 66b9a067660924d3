#!/usr/bin/env python3
"""The simulation keeps its frames whatever clients send: host.exe -SERVE at 60 frames a second under Wine,
native Linux clients over loopback TCP (vlload.py).

    frames_under_load_test.py <wine-root> <host.exe> <run-test.sh>

- a few clients in Test ping-pong, and one client with 256 Tests in flight, leave the frames and every watching
  client's data of every visual frame coming;
- Ctrl+C during such a flood ends the host within a second or so;
- a heavy session (255 STRING256 datums, 1000 requests of them at every visual frame: 65 MB of answers a frame
  asked for) cannot take a watching client's frames.

The bounds are loose against the 60 a second asked for, so that a busy machine passes; the faults they catch
stop the frames altogether or halve them.
"""

import os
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
        cls.host = vlload.Host(WINE_ROOT, HOST_EXE, RUNNER, "frames_under_load")
        if not cls.host.wait_ready():
            text = cls.host.text()
            cls.host.close()
            raise RuntimeError("the host did not come up:\n" + text)

    @classmethod
    def tearDownClass(cls):
        cls.host.close()

    def measure(self, plan):
        start, end, reports = vlload.run_clients(self.host.port, plan, WINDOW)
        self.assertEqual(vlload.errors(reports), [])
        fps = self.host.frames_per_second(start, end + 0.5)
        watched = vlload.merge_periodic(reports)
        others = [r for r in reports if r["kind"] != "periodic"]
        print("  host %.1f frames/s; watchers: slowest %.1f replies/s, longest gap %.1f frames; %s"
              % (fps, watched["slowest"], watched["gap_frames"], others), flush=True)
        self.assertEqual(watched["lost"], 0)
        self.assertEqual(watched["exceptions"], 0)
        return fps, watched, others

    def assert_frames_kept(self, fps, watched):
        self.assertGreater(fps, 45.0, "the host's frames")
        self.assertGreater(watched["slowest"], 45.0, "a watcher's data of every visual frame, per second")
        self.assertLess(watched["gap_frames"], 30.0, "a watcher's longest wait, in frames")

    def test_frames_keep_coming_under_ping_pong_clients(self):
        for pingpong in (3, 8):
            with self.subTest(pingpong=pingpong):
                plan = vlload.periodic_plan(4, 10) + [(vlload.pingpong_worker, (1,))] * pingpong
                fps, watched, others = self.measure(plan)
                self.assert_frames_kept(fps, watched)
                for r in others:
                    self.assertTrue(r["in_order"] and not r["closed"], r)
                    self.assertGreater(r["per_second"], 50.0, "each ping-pong client is answered as it asks")

    def test_frames_keep_coming_under_one_client_with_256_in_flight(self):
        plan = vlload.periodic_plan(4, 10) + [(vlload.pingpong_worker, (256,))]
        fps, watched, others = self.measure(plan)
        self.assert_frames_kept(fps, watched)
        self.assertTrue(others[0]["in_order"] and not others[0]["closed"], others[0])
        self.assertGreater(others[0]["per_second"], 1000.0)

    def test_a_heavy_session_cannot_take_a_watchers_frames(self):
        plan = vlload.periodic_plan(1, 10) + [(vlload.heavy_worker, ())]
        fps, watched, others = self.measure(plan)
        self.assert_frames_kept(fps, watched)
        self.assertGreater(watched["slowest"], 52.0)
        self.assertGreater(others[0]["answers"], 0, "the heavy session is served too")


class CtrlCUnderLoad(unittest.TestCase):
    def test_ctrl_c_during_a_flood_ends_the_host_at_once(self):
        host = vlload.Host(WINE_ROOT, HOST_EXE, RUNNER, "ctrl_c_under_load")
        try:
            self.assertTrue(host.wait_ready(), host.text())
            import multiprocessing
            context = multiprocessing.get_context("fork")
            out = context.Queue()
            window = vlload.Window(context, 5)
            flood = [context.Process(target=vlload.pingpong_worker, args=(host.port, inflight, window, out),
                                     daemon=True) for inflight in (1, 1, 1, 8, 256)]
            for p in flood:
                p.start()
            self.assertTrue(window.open(1.0, 30.0), "the flooding clients were not set up")  # it goes on until the end
            time.sleep(2.0)
            took = host.interrupt()
            for p in flood:
                p.kill()
                p.join()
            print("  the host ended %s s after Ctrl+C" % ("%.2f" % took if took is not None else "> 30"), flush=True)
            self.assertIsNotNone(took, "the host did not end within 30 s of Ctrl+C")
            self.assertLess(took, 2.5, "seconds from Ctrl+C to the host's end, during the flood")
            text = host.text()
            self.assertIn("Ctrl+C", text)
            self.assertIn("host: shut-down complete", text)
        finally:
            host.close()


if __name__ == "__main__":
    WINE_ROOT, HOST_EXE, RUNNER = sys.argv[1:4]
    result = unittest.main(argv=sys.argv[:1] + sys.argv[4:], exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
