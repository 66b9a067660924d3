#!/usr/bin/env python3
"""The simulation keeps its frames through a storm of connections: host.exe -SERVE -FRAMESTATS at 60 frames a
second under Wine; the storms come over loopback TCP from native Linux clients (vlload.py, storms.py) and on a
pipe from storm_client.exe, a client under Wine in the host's own prefix; the watcher is a native TCP client.

    connection_storms_test.py <wine-root> <host.exe> <run-test.sh> <storm_client.exe>

- 16 threads connecting and closing in a loop, without a byte sent and with a session each (Open, Close), beside
  a watcher of data at every visual frame: the host keeps at least 0.9 of its frames a second alone (its own
  frame stats), the watcher at least 0.9 of its rate alone;
- Ctrl+C during such storms ends the main loop within 0.2 s by the host's own clock;
- what the storms took comes back: the host's handles (as the Wine client sees them) and the wineserver's
  memory, which holds every socket and pipe instance of the prefix.
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import storms  # noqa: E402
import vlload  # noqa: E402

WINE_ROOT = HOST_EXE = RUNNER = STORM_CLIENT = None
WINDOW = 4.0
THREADS = 16


def ctrl_c_ms(host):
    """The host's own count of milliseconds from Ctrl+C to the end of its main loop, or None."""
    for line in host.text().splitlines():
        if "the main loop ended" in line and "after Ctrl+C" in line:
            return float(line.split("ended", 1)[1].split("ms")[0])
    return None


class ConnectionStorms(unittest.TestCase):
    host = None

    @classmethod
    def setUpClass(cls):
        cls.host = vlload.Host(WINE_ROOT, HOST_EXE, RUNNER, "connection_storms",
                               endpoints=storms.pipe_endpoints()).ready()

    @classmethod
    def tearDownClass(cls):
        cls.host.close()

    def measure(self, plan):
        start, end, reports = vlload.run_clients(self.host.port, plan, WINDOW)
        self.assertEqual(vlload.errors(reports), [])
        fps = self.host.frames_per_second(start, end + 0.5)
        watched = vlload.merge_periodic(reports)
        storm = [r for r in reports if r["kind"] in ("storm", "pipe storm")]
        print("  host %.1f frames/s; watcher %.1f replies/s, longest gap %.1f frames; %s; %s"
              % (fps, watched["slowest"], watched["gap_frames"], storm,
                 "load average %.2f" % os.getloadavg()[0]), flush=True)
        self.assertEqual(watched["lost"], 0)
        self.assertEqual(watched["exceptions"], 0)
        return fps, watched, storm

    def storm_keeps_frames(self, storm_plan, alone):
        # A busy machine holds up the host alone too (its frames fall short of 60 a second), and more so at some
        # moments than at others: the frames and the watcher are judged against the host and the watcher alone,
        # and when a window falls short both are measured once more and the second pair is judged.
        for attempt in (1, 2):
            fps, watched, storm = self.measure(vlload.periodic_plan(1, 10) + storm_plan)
            # A storm it is: hundreds of connections a second come and go (the fault made thousands).
            self.assertGreater(storm[0]["per_second"], 100.0, "connections a second")
            if fps >= 0.9 * alone[0] and watched["slowest"] >= 0.9 * alone[1]["slowest"] or attempt == 2:
                break
            alone = self.alone()
        self.assertGreaterEqual(fps, 0.9 * alone[0], "the host's frames a second during the storm, against alone")
        self.assertGreaterEqual(watched["slowest"], 0.9 * alone[1]["slowest"],
                                "the watcher's data beside the storm, against its rate alone")
        return storm[0]

    def alone(self):
        """The host's frames a second and the watcher's report without a storm."""
        fps, watched, _ = self.measure(vlload.periodic_plan(1, 10))
        return fps, watched

    def test_frames_and_a_watcher_keep_their_rate_through_a_storm_of_connections(self):
        alone = self.alone()
        # The host's handles with every slot armed and no client: a short storm's count before it.
        quiet = storms.run_pipe_storm(STORM_CLIENT, self.host.prefix, THREADS, True, 1.0)
        self.assertNotIn("error", quiet)
        armed = quiet["handles"][0]
        _, server_before = self.host.memory_kib()
        for with_open in (False, True):
            with self.subTest(channel="TCP", with_open=with_open):
                self.storm_keeps_frames(storms.storm_plan(THREADS, with_open), alone)
            with self.subTest(channel="pipe", with_open=with_open):
                storm = self.storm_keeps_frames(
                    storms.pipe_storm_plan(STORM_CLIENT, self.host.prefix, THREADS, with_open, handles=armed), alone)
                # Thousands of connections: a handle left by one in a hundred would show.
                self.assertLessEqual(storm["handles"][1], armed + 16, "the host's handles after the pipe storm")
        # Every slot closed in the storms gave its socket or pipe instance back: the wineserver holds them all.
        time.sleep(1.0)
        _, server_after = self.host.memory_kib()
        print("  wineserver %d -> %d KiB" % (server_before, server_after), flush=True)
        self.assertLess(server_after - server_before, 4 * 1024, "the wineserver's memory after the storms, KiB")


class CtrlCDuringAStorm(unittest.TestCase):
    def test_ctrl_c_during_a_storm_ends_the_main_loop_at_once(self):
        host = vlload.Host(WINE_ROOT, HOST_EXE, RUNNER, "ctrl_c_storm", endpoints=storms.pipe_endpoints())
        try:
            self.assertTrue(host.wait_ready(), host.text())
            import multiprocessing
            context = multiprocessing.get_context("fork")
            out = context.Queue()
            plan = (storms.storm_plan(THREADS, False) + storms.storm_plan(THREADS, True)
                    + storms.pipe_storm_plan(STORM_CLIENT, host.prefix, THREADS, False))
            window = vlload.Window(context, len(plan))
            processes = [context.Process(target=w, args=(host.port,) + tuple(a) + (window, out), daemon=True)
                         for w, a in plan]
            for p in processes:
                p.start()
            self.assertTrue(window.open(0.0, 30.0), "the storm was not set up")  # it goes on until the end
            time.sleep(3.0)
            took = host.interrupt()
            for p in processes:
                p.kill()
                p.join()
            loop_ms = ctrl_c_ms(host)
            print("  the main loop ended %s ms after Ctrl+C by the host's clock; the host ended %s s after it"
                  % (loop_ms, "%.2f" % took if took is not None else "> 30"), flush=True)
            self.assertIsNotNone(took, "the host did not end within 30 s of Ctrl+C")
            self.assertIsNotNone(loop_ms, host.text())
            self.assertLess(loop_ms, 200.0, "milliseconds from Ctrl+C to the end of the main loop, in a storm")
            self.assertIn("host: shut-down complete", host.text())
        finally:
            host.close()


if __name__ == "__main__":
    WINE_ROOT, HOST_EXE, RUNNER, STORM_CLIENT = sys.argv[1:5]
    result = unittest.main(argv=sys.argv[:1] + sys.argv[5:], exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
