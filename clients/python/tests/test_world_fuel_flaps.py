"""The user aircraft's fuel, engine, flaps and stall in the host's world, over TCP: the engine burns its two tanks
by the throttle (2 gallons an hour closed to 12 open, in equal parts), a client may fill them within their 26
gallons; with both empty the engine stops (GENERAL ENG COMBUSTION 0, the RPM runs down to 0), the aircraft slows,
and below its stall speed it sinks with STALL WARNING 1; fuelled again, it runs. The flaps run to their handle
and their drag lowers the speed the throttle sets."""

from hosted import WAIT, UserAircraftTest, poll

EXCEPTION_INVALID_DATA = 20
FUEL = [("FUEL TANK LEFT MAIN QUANTITY", "gallons"), ("FUEL TANK RIGHT MAIN QUANTITY", "gallons"),
        ("FUEL TOTAL QUANTITY", "gallons"), ("FUEL TOTAL CAPACITY", "gallons"), ("GENERAL ENG COMBUSTION:1", "bool"),
        ("GENERAL ENG RPM:1", "number"), ("GENERAL ENG THROTTLE LEVER POSITION:1", "number"), ("ZULU TIME", "seconds")]
LEFT, RIGHT, TOTAL, CAPACITY, COMBUSTION, RPM, THROTTLE, ZULU = range(8)
FLIGHT = [("AIRSPEED TRUE", "knots"), ("PLANE PITCH DEGREES", "degrees"), ("PLANE BANK DEGREES", "degrees"),
          ("VERTICAL SPEED", "feet per second"), ("STALL WARNING", "bool"), ("PLANE ALTITUDE", "feet"),
          ("FLAPS HANDLE INDEX", "number"), ("TRAILING EDGE FLAPS LEFT PERCENT", "percent"),
          ("TRAILING EDGE FLAPS RIGHT PERCENT", "percent")]
SPEED, PITCH, BANK, CLIMB, STALL, ALTITUDE, FLAPS, FLAPS_LEFT, FLAPS_RIGHT = range(9)


class FuelAndFlaps(UserAircraftTest):
    FUEL, TANKS, FLIGHT, ATTITUDE, ALTITUDE, TOTAL = 220, 221, 222, 223, 224, 225
    EVENTS = {"FLAPS_SET": 230, "FLAPS_UP": 231, "SIM_RATE_SET": 232, "SIM_RATE": 233}

    def setUp(self):
        c = self.client = self.connect()
        for define_id, variables in [(self.FUEL, FUEL), (self.TANKS, FUEL[:2]), (self.FLIGHT, FLIGHT),
                                     (self.ATTITUDE, FLIGHT[:3]), (self.ALTITUDE, FLIGHT[ALTITUDE:ALTITUDE + 1]),
                                     (self.TOTAL, FUEL[TOTAL:TOTAL + 1])]:
            for name, units in variables:
                c.add_to_data_definition(define_id, name, units)
        self.map_events()
        self.addCleanup(c.sync)  # the writes below handled before the session closes (which drops the rest)
        # The host is shared: full tanks, flaps up, real time and the flight as it was, after the test.
        before = self.read(self.FLIGHT)
        self.addCleanup(c.set_data_on_sim_object, self.ATTITUDE, before[:3])
        self.addCleanup(c.set_data_on_sim_object, self.ALTITUDE, [before[ALTITUDE]])
        self.addCleanup(c.set_data_on_sim_object, self.TANKS, [26.0, 26.0])
        self.addCleanup(self.send, "FLAPS_UP")
        self.addCleanup(self.send, "SIM_RATE")
        c.set_data_on_sim_object(self.ALTITUDE, [8000.0])  # in the air, with room to sink
        c.set_data_on_sim_object(self.ATTITUDE, [120.0, 0.0, 0.0])

    def test_the_engine_burns_both_tanks_by_its_throttle_and_they_take_what_they_hold(self):
        c = self.client
        c.set_data_on_sim_object(self.TANKS, [20.0, 10.0])
        start = self.read(self.FUEL)
        for expected, value in zip([20.0, 10.0, 30.0, 52.0, 1.0], start):  # less what burned since the write
            self.assertAlmostEqual(expected, value, delta=0.01)
        self.send("SIM_RATE_SET", 2048)
        now = poll(lambda: self.read(self.FUEL), lambda f: (f[ZULU] - start[ZULU]) % 86400 > 60)
        hours = ((now[ZULU] - start[ZULU]) % 86400) / 3600
        burned = (2 + 10 * start[THROTTLE]) * hours
        # Between what the burn makes of the time since the first reading and of a frame less (the clock and the
        # flight step together, a frame at a time).
        self.assertAlmostEqual(burned, start[TOTAL] - now[TOTAL], delta=burned * 0.05)
        self.assertAlmostEqual(start[LEFT] - now[LEFT], start[RIGHT] - now[RIGHT], places=9)
        # A tank takes up to its capacity; the totals are read only.
        for define_id, values in [(self.TANKS, [26.5, 1.0]), (self.TANKS, [-1.0, 1.0]), (self.TOTAL, [10.0])]:
            with self.subTest(values=values):
                c.set_data_on_sim_object(define_id, values)
                c.sync()
                self.assertEqual([EXCEPTION_INVALID_DATA], [r.exception for r in c.refusals()])

    def test_out_of_fuel_the_engine_stops_the_aircraft_stalls_and_sinks_and_fuelled_again_it_runs(self):
        c = self.client
        self.assertEqual(0.0, self.read(self.FLIGHT)[STALL])
        self.send("SIM_RATE_SET", 2048)
        c.set_data_on_sim_object(self.TANKS, [0.0, 0.001])
        stopped = poll(lambda: self.read(self.FUEL), lambda f: f[COMBUSTION] == 0 and f[RPM] < 1.0)
        self.assertEqual([0.0, 0.0, 0.0, 0.0], [stopped[LEFT], stopped[RIGHT], stopped[TOTAL], stopped[COMBUSTION]])
        self.assertLess(stopped[RPM], 1.0)
        stalled = poll(lambda: self.read(self.FLIGHT), lambda f: f[STALL] == 1)
        self.assertEqual(1.0, stalled[STALL], stalled)
        self.assertLess(stalled[SPEED], 50.0)
        sinking = poll(lambda: self.read(self.FLIGHT), lambda f: f[SPEED] < 40.0)
        self.assertEqual(0.0, sinking[PITCH])  # level, and yet it sinks
        self.assertLess(sinking[CLIMB], -40.0 * (1 - (40.0 / 50) ** 2) + 0.5, sinking)
        c.set_data_on_sim_object(self.TANKS, [26.0, 26.0])
        running = poll(lambda: self.read(self.FUEL), lambda f: f[RPM] > 1500)
        self.assertEqual(1.0, running[COMBUSTION])
        flying = poll(lambda: self.read(self.FLIGHT), lambda f: f[STALL] == 0)
        self.assertGreaterEqual(flying[SPEED], 50.0)

    def test_the_flaps_run_to_their_handle_and_their_drag_slows_the_aircraft(self):
        throttle = self.read(self.FUEL)[THROTTLE]
        self.send("FLAPS_SET", 16383)
        self.assertEqual(3, self.read(self.FLIGHT)[FLAPS])  # the handle at once, the flaps in four seconds
        self.send("SIM_RATE_SET", 2048)
        out = poll(lambda: self.read(self.FLIGHT), lambda f: f[FLAPS_LEFT] == 100.0)
        self.assertEqual([100.0, 100.0], out[FLAPS_LEFT:])
        settles = 60 + 80 * throttle - 15
        slowed = poll(lambda: self.read(self.FLIGHT), lambda f: abs(f[SPEED] - settles) < 0.2, WAIT * 2)
        self.assertAlmostEqual(settles, slowed[SPEED], delta=0.2)
