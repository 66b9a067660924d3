"""The example clients of clients/python/examples, run as their users run them, against the host."""

import os
import re
import subprocess
import sys
import time
import unittest

from hosted import WAIT, ChannelTest, port

import velalink as v

PACKAGE_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
EXAMPLES = os.path.join(PACKAGE_ROOT, "examples")


def example(name, *args):
    return subprocess.Popen([sys.executable, os.path.join(EXAMPLES, name), "--port", str(port(4))] +
                            [str(a) for a in args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env=dict(os.environ, PYTHONPATH=PACKAGE_ROOT))


def finished(test, process):
    out, err = process.communicate(timeout=WAIT * 4)
    test.assertEqual(process.returncode, 0, err)
    return out.splitlines()


class Examples(ChannelTest):
    def test_the_flight_logger_follows_the_aircraft_that_another_client_moves(self):
        mover = self.connect()
        mover.add_to_data_definition(1, "PLANE ALTITUDE", "feet")
        seconds = 15  # long enough that a first row late on a busy machine still leaves rows after the write
        logger = example("flight_logger.py", "--seconds", seconds)
        self.addCleanup(lambda: logger.poll() is None and logger.kill())
        self.assertEqual(logger.stdout.readline(), "# Vela Trainer\n")
        header = logger.stdout.readline().rstrip("\n").split(",")
        self.assertEqual(header[:4], ["seconds", "plane_latitude", "plane_longitude", "plane_altitude"])
        while True:  # its first row: it is logging
            line = logger.stdout.readline()
            self.assertTrue(line, "the logger ended before its first row")
            if re.match(r"\d", line):
                break
        mover.set_data_on_sim_object(1, [7000.0])
        mover.sync()
        self.assertEqual(mover.refusals(), [])
        lines = finished(self, logger)
        self.assertIn("PositionChanged", " ".join(lines))
        rows = [[float(x) for x in line.split(",")] for line in lines if re.match(r"\d", line)]
        self.assertGreaterEqual(len(rows), 2)
        self.assertEqual([r[0] for r in rows], sorted(r[0] for r in rows))
        altitude = rows[-1][3]
        self.assertTrue(7000.0 <= altitude < 7000.0 + 15.0 * (seconds + 1), altitude)  # 900 feet a minute
        self.assertTrue(0.0 <= rows[-1][4] < 360.0)

    def test_the_traffic_client_finds_what_it_made_and_hears_it_come_and_go(self):
        lines = finished(self, example("traffic.py", "--airport", "EGBB"))
        made = re.fullmatch(r"created (\d+) in flight, (\d+) parked at EGBB, (\d+) on the ground", lines[0])
        self.assertTrue(made, lines)
        flying, parked, crate = made.groups()
        self.assertEqual(lines[1:4], ["added object %s" % n for n in (flying, parked, crate)])
        found = {m.group(1): m.group(2) for m in (re.match(r"airplane \d+/\d+: object (\d+) (\w+) at", line)
                                                  for line in lines) if m}
        self.assertEqual((found.get(flying), found.get(parked), found.get(crate)), ("Traffic", "Airliner", "Crate"))
        self.assertEqual(lines[-1], "removed object %s" % crate)
        # What it made goes with its session, once the server has seen the connection end.
        watcher = self.connect()
        watcher.add_to_data_definition(1, "TITLE", "", v.DATUM_STRING64)
        deadline = time.monotonic() + WAIT
        while True:
            for object_id in (flying, parked):
                watcher.send("RequestDataOnSimObject", RequestID=1, DefineID=1, ObjectID=int(object_id), Period=1)
            watcher.sync()
            refused = [(r.exception, r.index) for r in watcher.refusals()]
            if refused == [(3, 3), (3, 3)] or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        self.assertEqual(refused, [(3, 3), (3, 3)])  # the object is gone

    def test_the_panel_drives_its_instrument_through_groups_and_a_shared_area(self):
        self.assertEqual(finished(self, example("panel.py")), [
            "panel holds the key Tab+P",
            "panel sends event 1, data 1",
            "panel heard event 1 in group 10, data 1",
            "instrument heard event 1 in group 20, data 1",
            "instrument read the panel's state: gear 1, flaps 0.0",
            "panel sends event 2, data 2",  # the flaps: masked by the panel's group 11 for the instrument
            "panel heard event 2 in group 10, data 2",
            "panel heard event 2 in group 11, data 2",
            "instrument read the panel's state: gear 1, flaps 10.0",
            "panel sends event 3, data 3",
            "panel heard event 3 in group 10, data 3",
            "instrument heard event 3 in group 20, data 3",
            "instrument read the panel's state: gear 1, flaps 10.0"])


if __name__ == "__main__":
    unittest.main()
