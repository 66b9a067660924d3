"""The simulation rate in the host's world, over TCP: SIM_RATE_SET, SIM_RATE_INCR, SIM_RATE_DECR and SIM_RATE (real
time again) and the "SIMULATION RATE" global datum request it by powers of two; the frame events report it, and the
time of day and the flight run at it against the host's own frame clock."""

import math
import time

from hosted import WAIT, UserAircraftTest

import velalink as v

GRAVITY, KNOT = 9.80665, 1852.0 / 3600


class SimulationRate(UserAircraftTest):
    RATE, FLIGHT, ATTITUDE = 180, 181, 182
    EVENTS = {"SIM_RATE": 190, "SIM_RATE_SET": 191, "SIM_RATE_INCR": 192, "SIM_RATE_DECR": 193}

    def setUp(self):
        c = self.client = self.connect()
        c.add_to_data_definition(self.RATE, "SIMULATION RATE", "number")
        for name, units in [("ZULU TIME", "seconds"), ("PLANE HEADING DEGREES TRUE", "degrees"),
                            ("AIRSPEED TRUE", "knots"), ("PLANE BANK DEGREES", "degrees")]:
            c.add_to_data_definition(self.FLIGHT, name, units)
        for name, units in [("PLANE PITCH DEGREES", "degrees"), ("PLANE BANK DEGREES", "degrees")]:
            c.add_to_data_definition(self.ATTITUDE, name, units)
        self.map_events()
        # The host is shared: back to real time after the test.
        self.addCleanup(self.send, "SIM_RATE")

    def test_the_events_and_the_global_datum_request_the_rate_by_powers_of_two_within_its_limits(self):
        c = self.client
        for name, data, rate in [("SIM_RATE_SET", 1024, 4.0), ("SIM_RATE_INCR", 0, 8.0), ("SIM_RATE_DECR", 0, 4.0),
                                 ("SIM_RATE_SET", 100000, 128.0), ("SIM_RATE_INCR", 0, 128.0),
                                 ("SIM_RATE_SET", 1, 0.25), ("SIM_RATE_DECR", 0, 0.25), ("SIM_RATE", 0, 1.0)]:
            with self.subTest(event=name, data=data):
                self.send(name, data)
                self.assertEqual([rate], self.read(self.RATE))
        # Through a group's priority, to no object: the same.
        c.transmit_client_event(self.EVENTS["SIM_RATE_SET"], 2048, object_id=v.USER_OBJECT, group_id=1, flags=0x10)
        c.sync()
        self.assertEqual([8.0], self.read(self.RATE))
        c.set_data_on_sim_object(self.RATE, [3.0])
        self.assertEqual([4.0], self.read(self.RATE))
        c.set_data_on_sim_object(self.RATE, [200.0])  # beyond the limits: refused, the rate stays
        c.sync()
        self.assertEqual([4.0], self.read(self.RATE))
        self.assertEqual(1, len(c.refusals()))

    def test_the_frames_report_it_and_the_time_of_day_and_the_flight_run_at_it(self):
        c = self.client
        c.subscribe_to_system_event(184, "Frame")
        self.addCleanup(c.send, "UnsubscribeFromSystemEvent", EventID=184)
        before = self.read(self.ATTITUDE)
        self.addCleanup(c.set_data_on_sim_object, self.ATTITUDE, before)
        c.set_data_on_sim_object(self.ATTITUDE, [0.0, 30.0])  # a turn of 30 degrees' bank, level
        for name, data, rate in [("SIM_RATE_SET", 1024, 4.0), ("SIM_RATE_SET", 128, 0.5)]:
            with self.subTest(rate=rate):
                self.send(name, data)
                c.wait_for(lambda r: r.name == "EventFrame" and r.event_id == 184 and r.sim_rate == rate, WAIT)
                # The frames between two readings of the time of day: their frame times are the host's clock.
                c.send("RequestDataOnSimObject", RequestID=185, DefineID=self.FLIGHT, ObjectID=v.USER_OBJECT,
                       Period=v.PERIOD_ONCE)
                stream = []
                deadline = time.monotonic() + 2.5
                while time.monotonic() < deadline:
                    stream.extend(c.replies(seconds=0.1))
                c.send("RequestDataOnSimObject", RequestID=185, DefineID=self.FLIGHT, ObjectID=v.USER_OBJECT,
                       Period=v.PERIOD_ONCE)
                end = time.monotonic() + WAIT
                while sum(r.name == "ObjectData" for r in stream) < 2 and time.monotonic() < end:
                    stream.extend(c.replies(seconds=0.1))
                readings = [i for i, r in enumerate(stream) if r.name == "ObjectData"]
                self.assertEqual(2, len(readings))
                frames = [r for r in stream[readings[0]:readings[1]] if r.name == "EventFrame"]
                self.assertGreater(len(frames), 10)
                self.assertEqual({rate}, {f.sim_rate for f in frames})
                host_seconds = sum(1.0 / f.frame_rate for f in frames)
                first, last = c.values(stream[readings[0]]), c.values(stream[readings[1]])
                simulated = (last[0] - first[0]) % 86400
                self.assertAlmostEqual(simulated / host_seconds, rate, delta=rate * 0.25)
                # The turn of the bank, in the simulation's time.
                turn = math.degrees(GRAVITY * math.tan(math.radians(30.0)) / (last[2] * KNOT))
                self.assertAlmostEqual(30.0, last[3], places=9)
                self.assertAlmostEqual(((last[1] - first[1]) % 360) / simulated, turn, delta=turn * 0.1)
