"""The user aircraft in the host's world, over TCP: the wind where it flies carries it (its ground speed and track,
and its velocity over the world, are its airspeed along its heading plus the wind); its engine's RPM follows the
throttle; an "Initial Position" with its on-ground flag or at the ground's altitude stands it on the ground, and
only one below the ground crashes it."""

import math
import time

from hosted import WAIT, UserAircraftTest

import velalink as v

FULL = 16383


class UserAircraftInTheWorld(UserAircraftTest):
    HELD, WIND, RPM, START, GROUNDED, ALTITUDE, RPM_ONLY = 200, 201, 202, 203, 204, 207, 208
    EVENTS = {"THROTTLE_CUT": 210, "THROTTLE_FULL": 211, "THROTTLE_SET": 212, "GEAR_UP": 213,
              "PARKING_BRAKE_SET": 214}

    def setUp(self):
        c = self.client = self.connect()
        held = [("PLANE LATITUDE", "degrees"), ("PLANE LONGITUDE", "degrees"), ("PLANE ALTITUDE", "feet"),
                ("AIRSPEED TRUE", "knots"), ("PLANE PITCH DEGREES", "degrees"), ("PLANE BANK DEGREES", "degrees"),
                ("GENERAL ENG THROTTLE LEVER POSITION:1", "percent")]
        for name, units in held:
            c.add_to_data_definition(self.HELD, name, units)
        for name, units, kind in [("AMBIENT WIND DIRECTION", "degrees", v.DATUM_FLOAT64),
                                  ("AMBIENT WIND VELOCITY", "knots", v.DATUM_FLOAT64),
                                  ("PLANE HEADING DEGREES TRUE", "degrees", v.DATUM_FLOAT64),
                                  ("AIRSPEED TRUE", "knots", v.DATUM_FLOAT64),
                                  ("GROUND VELOCITY", "knots", v.DATUM_FLOAT64),
                                  ("GPS GROUND SPEED", "knots", v.DATUM_FLOAT64),
                                  ("GPS GROUND TRUE TRACK", "degrees", v.DATUM_FLOAT64),
                                  ("VELOCITY WORLD", "knots", v.DATUM_XYZ),
                                  ("SIM ON GROUND", "bool", v.DATUM_FLOAT64)]:
            c.add_to_data_definition(self.WIND, name, units, kind)
        for name, units in [("GENERAL ENG RPM:1", "number"), ("ZULU TIME", "seconds")]:
            c.add_to_data_definition(self.RPM, name, units)
        c.add_to_data_definition(self.START, "Initial Position", "", v.DATUM_INITPOSITION)
        c.add_to_data_definition(self.ALTITUDE, "PLANE ALTITUDE", "feet")
        c.add_to_data_definition(self.RPM_ONLY, "GENERAL ENG RPM:1", "number")
        for name, units in [("SIM ON GROUND", "bool"), ("PLANE ALTITUDE", "feet"), ("GROUND ALTITUDE", "feet"),
                            ("PLANE PITCH DEGREES", "degrees"), ("PLANE BANK DEGREES", "degrees"),
                            ("GEAR HANDLE POSITION", "bool")]:
            c.add_to_data_definition(self.GROUNDED, name, units)
        self.map_events()
        self.keep_the_flight(self.HELD)

    def after(self, seconds):
        """The RPM once the time of day (the flight's clock) is the seconds past now."""
        since = self.read(self.RPM)
        deadline = time.monotonic() + WAIT + seconds
        now = since
        while (now[1] - since[1]) % 86400 < seconds and time.monotonic() < deadline:
            time.sleep(0.1)
            now = self.read(self.RPM)
        return now[0]

    def test_the_wind_carries_it_its_ground_speed_and_track_are_its_airspeed_and_heading_plus_the_wind(self):
        c = self.client
        self.addCleanup(c.send, "WeatherSetModeCustom")
        c.send("WeatherSetModeGlobal")  # one wind everywhere
        c.set_data_on_sim_object(self.ALTITUDE, [4000.0])  # in the air
        c.sync()
        self.assertEqual([], c.refusals())
        time.sleep(0.5)  # a few frames: the flight has met the global wind where it is
        values = self.read(self.WIND)
        wind_from, wind, heading, airspeed, ground_speed, gps_speed, track, world, on_ground = values
        self.assertEqual(0.0, on_ground)
        self.assertGreater(wind, 1.0, values)
        east = airspeed * math.sin(math.radians(heading)) - wind * math.sin(math.radians(wind_from))
        north = airspeed * math.cos(math.radians(heading)) - wind * math.cos(math.radians(wind_from))
        self.assertAlmostEqual(math.hypot(east, north), ground_speed, places=6)
        self.assertAlmostEqual(ground_speed, gps_speed, places=9)
        self.assertAlmostEqual(math.degrees(math.atan2(east, north)) % 360, track, places=6)
        self.assertAlmostEqual(east, world[0], places=6)
        self.assertAlmostEqual(north, world[2], places=6)
        # The wind apart: what it adds is the wind, whatever the heading.
        drift = (world[0] - airspeed * math.sin(math.radians(heading)), world[2] - airspeed * math.cos(math.radians(heading)))
        self.assertAlmostEqual(wind, math.hypot(*drift), places=6)

    def test_the_engine_s_rpm_follows_the_throttle_and_a_written_rpm_holds_until_it_moves(self):
        c = self.client
        for name, settles in [("THROTTLE_CUT", 700.0), ("THROTTLE_FULL", 2400.0)]:
            with self.subTest(event=name):
                self.send(name)
                self.assertAlmostEqual(settles, self.after(8.0), delta=1.0)  # 8 times its lag
        c.set_data_on_sim_object(self.RPM_ONLY, [1234.0])
        self.assertEqual(1234.0, self.after(2.0))
        self.send("THROTTLE_SET", FULL // 2)
        self.assertAlmostEqual(700.0 + 1700.0 * (FULL // 2) / FULL, self.after(8.0), delta=1.0)

    def test_an_initial_position_on_the_ground_stands_it_there_and_only_one_below_the_ground_crashes_it(self):
        c = self.client
        c.subscribe_to_system_event(206, "Crashed")
        self.addCleanup(c.send, "UnsubscribeFromSystemEvent", EventID=206)
        self.send("PARKING_BRAKE_SET", 1)  # it stops where it stands
        for feet, on_ground in [(2500.0, True), (0.0, False)]:
            with self.subTest(feet=feet, on_ground=on_ground):
                c.set_data_on_sim_object(self.START, v.init_position(52.45, -1.75, feet, pitch=5.0, bank=10.0,
                                                                     heading=330.0, on_ground=on_ground))
                c.sync()
                self.assertEqual([], c.refusals())
                deadline = time.monotonic() + 1.5
                while time.monotonic() < deadline:
                    grounded, altitude, ground, pitch, bank, gear = self.read(self.GROUNDED)
                    self.assertEqual((1.0, 0.0, 0.0, 1.0), (grounded, pitch, bank, gear))
                    self.assertEqual(ground, altitude)
                    time.sleep(0.1)
                self.assertEqual([], [r for r in c.replies(seconds=0.1) if r.name == "Event" and r.event_id == 206])
        c.subscribe_to_system_event(207, "CrashReset")
        self.addCleanup(c.send, "UnsubscribeFromSystemEvent", EventID=207)
        c.set_data_on_sim_object(self.START, v.init_position(52.45, -1.75, -100.0))
        self.assertEqual(206, c.wait_for(lambda r: r.name == "Event" and r.event_id == 206, WAIT).event_id)
        # The flight starts again, its controls centred, before the next test takes it.
        c.wait_for(lambda r: r.name == "Event" and r.event_id == 207, WAIT)
