"""The user aircraft's autopilot in the host's world, over TCP: the AP_* and HEADING_BUG_* events and writes of the
AUTOPILOT variables set its holds and their settings, and with its master on it flies to them (the altitude at
most 1000 feet a minute, the heading at most 25 degrees of bank, the airspeed within what the engine gives); with
the master off the holds fly nothing."""

from hosted import WAIT, UserAircraftTest, poll

EXCEPTION_INVALID_DATA = 20
FLIGHT = [("PLANE ALTITUDE", "feet"), ("PLANE HEADING DEGREES TRUE", "degrees"), ("AIRSPEED TRUE", "knots"),
          ("PLANE PITCH DEGREES", "degrees"), ("PLANE BANK DEGREES", "degrees"), ("VERTICAL SPEED", "feet per minute")]
ALTITUDE, HEADING, SPEED, PITCH, BANK, CLIMB = range(6)
SETTINGS = [("AUTOPILOT MASTER", "bool"), ("AUTOPILOT ALTITUDE LOCK", "bool"), ("AUTOPILOT ALTITUDE LOCK VAR", "feet"),
            ("AUTOPILOT HEADING LOCK", "bool"), ("AUTOPILOT HEADING LOCK DIR", "degrees"),
            ("AUTOPILOT AIRSPEED HOLD", "bool"), ("AUTOPILOT AIRSPEED HOLD VAR", "knots")]


def off_by(heading, target):
    return (heading - target + 180.0) % 360.0 - 180.0


class Autopilot(UserAircraftTest):
    FLIGHT, SETTINGS, ATTITUDE, ALTITUDE_VAR = 200, 201, 202, 203
    EVENTS = {name: 210 + i for i, name in enumerate(
        ["AUTOPILOT_ON", "AUTOPILOT_OFF", "AP_MASTER", "AP_ALT_HOLD_ON", "AP_ALT_VAR_SET_ENGLISH", "AP_HDG_HOLD_ON",
         "HEADING_BUG_SET", "AP_AIRSPEED_ON", "AP_SPD_VAR_SET", "SIM_RATE_SET", "SIM_RATE"])}

    def setUp(self):
        c = self.client = self.connect()
        for define_id, variables in [(self.FLIGHT, FLIGHT), (self.SETTINGS, SETTINGS),
                                     (self.ATTITUDE, FLIGHT[SPEED:BANK + 1])]:
            for name, units in variables:
                c.add_to_data_definition(define_id, name, units)
        c.add_to_data_definition(self.ALTITUDE_VAR, "PLANE ALTITUDE", "feet")
        self.map_events()
        self.addCleanup(c.sync)  # the writes below handled before the session closes (which drops the rest)
        # The host is shared: the autopilot off, real time and the flight as they were, after the test.
        before = self.read(self.FLIGHT)
        self.addCleanup(c.set_data_on_sim_object, self.ATTITUDE, before[SPEED:BANK + 1])
        self.addCleanup(c.set_data_on_sim_object, self.ALTITUDE_VAR, before[:1])
        self.addCleanup(c.set_data_on_sim_object, self.SETTINGS, [0, 0, 5000, 0, 270, 0, 120])
        self.addCleanup(self.send, "SIM_RATE")
        c.set_data_on_sim_object(self.ALTITUDE_VAR, [6000.0])  # in the air, below the climb's ceiling
        c.set_data_on_sim_object(self.ATTITUDE, [120.0, 0.0, 0.0])

    def test_its_events_set_the_holds_and_with_the_master_on_it_flies_to_them(self):
        now = self.read(self.FLIGHT)
        altitude = round(now[ALTITUDE] - 400 if now[ALTITUDE] > 2000 else now[ALTITUDE] + 400)
        heading = round(now[HEADING] + 60) % 360
        for name, data in [("AP_ALT_VAR_SET_ENGLISH", altitude), ("HEADING_BUG_SET", heading),
                           ("AP_SPD_VAR_SET", 100), ("AP_ALT_HOLD_ON", 0), ("AP_HDG_HOLD_ON", 0),
                           ("AP_AIRSPEED_ON", 0), ("AUTOPILOT_ON", 0)]:
            self.send(name, data)
        self.assertEqual([1, 1, altitude, 1, heading, 1, 100], self.read(self.SETTINGS))
        self.send("SIM_RATE_SET", 2048)  # eight times real time
        readings = []

        def flown():
            readings.append(self.read(self.FLIGHT))
            return readings[-1]

        held = poll(flown, lambda f: abs(f[ALTITUDE] - altitude) < 3 and abs(off_by(f[HEADING], heading)) < 0.5 and
                    abs(f[SPEED] - 100) < 0.5 and abs(f[BANK]) < 0.5, WAIT * 3)
        self.assertAlmostEqual(altitude, held[ALTITUDE], delta=3, msg=held)
        self.assertAlmostEqual(0.0, off_by(held[HEADING], heading), delta=0.5, msg=held)
        self.assertAlmostEqual(100.0, held[SPEED], delta=0.5, msg=held)
        # Within its rates all the way (the start's attitude aside, which it turns from).
        self.assertLessEqual(max(abs(f[CLIMB]) for f in readings[len(readings) // 4:]), 1000.0 + 5.0)
        self.assertLessEqual(max(abs(f[BANK]) for f in readings[len(readings) // 4:]), 25.0 + 1e-6)

    def test_written_settings_fly_only_with_the_master_on_and_out_of_range_ones_are_refused(self):
        c = self.client
        now = self.read(self.FLIGHT)
        heading = (now[HEADING] + 90) % 360
        c.set_data_on_sim_object(self.SETTINGS, [0, 0, now[ALTITUDE], 1, heading, 0, 120])
        c.set_data_on_sim_object(self.ATTITUDE, [120.0, 0.0, 10.0])  # level, banked right
        c.sync()
        self.assertEqual([], c.refusals())
        # Master off: the bank holds as written, however far the heading is off.
        self.send("SIM_RATE_SET", 2048)
        start = self.read(self.FLIGHT)
        later = poll(lambda: self.read(self.FLIGHT), lambda f: abs(off_by(f[HEADING], start[HEADING])) > 20)
        self.assertAlmostEqual(10.0, later[BANK], places=6)
        self.send("AP_MASTER")  # on: the hold banks toward the setting, 90 degrees to the right of the start's
        steered = poll(lambda: self.read(self.FLIGHT), lambda f: abs(f[BANK] - 10.0) > 5.0)
        self.assertGreater(steered[BANK], 15.0, steered)
        self.assertLessEqual(steered[BANK], 25.0 + 1e-6)
        for values in ([1, 0, 200000, 1, heading, 0, 120], [1, 0, 5000, 1, heading, 0, -5]):
            with self.subTest(values=values):
                c.set_data_on_sim_object(self.SETTINGS, values)
                c.sync()
                self.assertEqual([EXCEPTION_INVALID_DATA], [r.exception for r in c.refusals()])
                self.assertEqual(1, self.read(self.SETTINGS)[0])
