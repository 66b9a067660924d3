"""The user aircraft flown by its controls in the host's world, over TCP: the throttle sets the airspeed it settles
at (60 knots closed, 140 open, 120 at its 75 percent) with a lag of 5 s; the elevator and the aileron turn its pitch
and bank, and the climb and the turn follow them; the rudder yaws it; flown down gently with its gear down it lands,
and from 55 knots the elevator lifts it off again."""

import math
import time

from hosted import WAIT, ChannelTest

import velalink as v

USER_ID = 1
FULL = 16383
KNOT, FOOT, GRAVITY = 1852.0 / 3600, 0.3048, 9.80665
FLIGHT = [("AIRSPEED TRUE", "knots"), ("PLANE PITCH DEGREES", "degrees"), ("PLANE BANK DEGREES", "degrees"),
          ("VERTICAL SPEED", "feet per second"), ("PLANE HEADING DEGREES TRUE", "degrees"), ("ZULU TIME", "seconds")]
SPEED, PITCH, BANK, CLIMB, HEADING, ZULU = range(6)
CONTROLS = [("GENERAL ENG THROTTLE LEVER POSITION:1", "percent"), ("ELEVATOR POSITION", "number"),
            ("AILERON POSITION", "number"), ("RUDDER POSITION", "number")]


class FlownByControls(ChannelTest):
    FLIGHT, CONTROLS, ATTITUDE, ALTITUDE = 150, 151, 152, 153

    def setUp(self):
        c = self.client = self.connect()
        for name, units in FLIGHT:
            c.add_to_data_definition(self.FLIGHT, name, units)
        for name, units in CONTROLS:
            c.add_to_data_definition(self.CONTROLS, name, units)
        for name, units in FLIGHT[:3]:
            c.add_to_data_definition(self.ATTITUDE, name, units)
        self.events = {}
        for i, name in enumerate(["THROTTLE_CUT", "THROTTLE_SET", "ELEVATOR_SET", "AILERON_SET", "RUDDER_SET",
                                  "GEAR_DOWN", "GEAR_UP"]):
            self.events[name] = 170 + i
            c.map_client_event_to_sim_event(170 + i, name)
        # The host is shared: the controls and the flight as they were, written back after the test.
        before = self.read()
        c.add_to_data_definition(self.ALTITUDE, "PLANE ALTITUDE", "feet")
        height = self.read(self.ALTITUDE)
        self.addCleanup(c.sync)  # the writes below handled before the session closes (which drops the rest)
        self.addCleanup(c.set_data_on_sim_object, self.ATTITUDE, [120.0, before[PITCH], before[BANK]])
        self.addCleanup(c.set_data_on_sim_object, self.ALTITUDE, height)
        self.addCleanup(self.send, "GEAR_UP", 0)
        self.addCleanup(c.set_data_on_sim_object, self.CONTROLS, [75.0, 0.0, 0.0, 0.0])

    def read(self, define_id=FLIGHT, object_id=v.USER_OBJECT):
        return self.client.values(self.client.call("RequestDataOnSimObject", "ObjectData", RequestID=158,
                                                   DefineID=define_id, ObjectID=object_id, Period=v.PERIOD_ONCE))

    def send(self, name, data, object_id=USER_ID):
        self.client.transmit_client_event(self.events[name], data & 0xFFFFFFFF, object_id=object_id)
        self.client.sync()
        self.assertEqual([], self.client.refusals())

    def after(self, seconds, since, object_id=v.USER_OBJECT):
        """The flight once the time of day (which runs with the flight) is the seconds past the given reading."""
        deadline = time.monotonic() + WAIT + seconds
        now = self.read(object_id=object_id)
        while (now[ZULU] - since[ZULU]) % 86400 < seconds and time.monotonic() < deadline:
            time.sleep(0.1)
            now = self.read(object_id=object_id)
        return now

    def test_the_airspeed_settles_at_the_throttle_s_with_its_lag(self):
        for name, data, settles in [("THROTTLE_CUT", 0, 60.0), ("THROTTLE_SET", FULL, 140.0)]:
            with self.subTest(event=name):
                start = self.read()
                self.send(name, data)
                sent = self.read()
                now = self.after(2.0, sent)
                # Between what the lag makes of the time since the event was handled and of the time since it was sent.
                bounds = [settles + (start[SPEED] - settles) * math.exp(-(now[ZULU] - t[ZULU]) / 5.0)
                          for t in (start, sent)]
                self.assertLessEqual(min(bounds) - 0.5, now[SPEED], (bounds, start, now))
                self.assertLessEqual(now[SPEED], max(bounds) + 0.5, (bounds, start, now))
                self.assertNotAlmostEqual(now[SPEED], start[SPEED], delta=3.0)
                # The pitch held, the climb is the airspeed along it.
                self.assertAlmostEqual(now[CLIMB], now[SPEED] * KNOT * math.tan(math.radians(now[PITCH])) / FOOT,
                                       places=6)
        self.assertEqual([100.0, 0.0, 0.0, 0.0], self.read(self.CONTROLS))

    def test_the_surfaces_turn_pitch_bank_and_heading_and_the_aircraft_climbs_and_turns_by_them(self):
        start = self.read()
        self.send("ELEVATOR_SET", FULL // 2)  # nose up, 2.5 degrees a second
        self.send("AILERON_SET", -FULL)       # left wing down, 15 degrees a second
        now = self.after(2.0, start)
        elapsed = now[ZULU] - start[ZULU]
        self.assertGreater(now[PITCH], start[PITCH] + 2.5 * 1.5)
        self.assertLessEqual(now[PITCH], start[PITCH] + 5.0 * (FULL // 2) / FULL * elapsed + 1e-6)
        self.assertGreater(now[CLIMB], start[CLIMB])
        self.assertLess(now[BANK], start[BANK] - 15.0)
        self.assertGreaterEqual(now[BANK], max(-60.0, start[BANK] - 15.0 * elapsed) - 1e-6)
        # Held level with the wings at 60 degrees right, it turns right at the coordinated rate of that bank.
        self.send("ELEVATOR_SET", 0)
        self.send("AILERON_SET", 0)
        self.client.set_data_on_sim_object(self.ATTITUDE, [120.0, 0.0, 60.0])
        self.send("AILERON_SET", 0)
        held = self.read()
        now = self.after(1.0, held)
        self.assertAlmostEqual(0.0, now[PITCH], places=9)
        self.assertAlmostEqual(60.0, now[BANK], places=9)
        self.assertAlmostEqual(0.0, now[CLIMB], places=9)
        rate = math.degrees(GRAVITY * math.tan(math.radians(60.0)) / (now[SPEED] * KNOT))
        turned = (now[HEADING] - held[HEADING]) % 360
        self.assertAlmostEqual(turned / ((now[ZULU] - held[ZULU]) % 86400), rate, delta=rate * 0.2)
        # Wings level, the rudder yaws it left 3 degrees a second at full travel.
        self.client.set_data_on_sim_object(self.ATTITUDE, [120.0, 0.0, 0.0])
        self.send("RUDDER_SET", -FULL)
        held = self.read()
        now = self.after(1.0, held)
        self.assertEqual(0.0, now[BANK])
        turned = (held[HEADING] - now[HEADING]) % 360
        self.assertAlmostEqual(turned / ((now[ZULU] - held[ZULU]) % 86400), 3.0, delta=0.6)

    def test_flown_into_the_ground_by_its_elevator_it_crashes_and_starts_again_with_its_controls_centred(self):
        c = self.client
        for event_id, name in [(160, "Crashed"), (161, "CrashReset")]:
            c.subscribe_to_system_event(event_id, name)
        c.add_to_data_definition(162, "PLANE ALT ABOVE GROUND", "feet")
        c.set_data_on_sim_object(162, [100.0])
        self.send("ELEVATOR_SET", -FULL)
        self.send("THROTTLE_SET", FULL)
        c.wait_for(lambda r: getattr(r, "event_id", None) == 160 and r.name.startswith("Event"), WAIT)
        c.wait_for(lambda r: getattr(r, "event_id", None) == 161 and r.name.startswith("Event"), WAIT)
        self.assertEqual([75.0, 0.0, 0.0, 0.0], self.read(self.CONTROLS))
        start = self.read()
        now = self.after(1.0, start)
        self.assertEqual(120.0, now[SPEED])
        self.assertAlmostEqual(now[CLIMB], 15.0, places=9)  # the start's climbing turn
        self.assertAlmostEqual(((start[HEADING] - now[HEADING]) % 360) / ((now[ZULU] - start[ZULU]) % 86400), 1.5,
                               delta=0.3)

    def test_flown_down_gently_with_its_gear_down_it_lands_and_its_elevator_lifts_it_off_again(self):
        c = self.client
        c.subscribe_to_system_event(163, "Crashed")
        c.add_to_data_definition(164, "PLANE ALT ABOVE GROUND", "feet")
        c.add_to_data_definition(165, "SIM ON GROUND", "bool")
        c.add_to_data_definition(165, "PLANE ALT ABOVE GROUND", "feet")
        self.send("GEAR_DOWN", 0)
        c.set_data_on_sim_object(self.ATTITUDE, [120.0, 0.0, 0.0])
        c.set_data_on_sim_object(164, [15.0])
        c.add_to_data_definition(166, "VERTICAL SPEED", "feet per second")
        c.set_data_on_sim_object(166, [-5.0])
        deadline = time.monotonic() + WAIT
        while self.read(165)[0] != 1.0 and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual([1.0, 0.0], self.read(165))
        landed = self.read()
        self.assertEqual((0.0, 0.0, 0.0), (landed[PITCH], landed[BANK], landed[CLIMB]))
        self.send("ELEVATOR_SET", FULL)
        deadline = time.monotonic() + WAIT
        while self.read(165)[0] != 0.0 and time.monotonic() < deadline:
            time.sleep(0.1)
        on_ground, height = self.read(165)
        self.assertEqual(0.0, on_ground)
        self.assertGreater(height, 0.0)
        self.assertEqual([], [r for r in c.replies(seconds=0.2) if getattr(r, "event_id", None) == 163])

    def test_a_created_aircraft_whose_controls_a_client_sets_flies_by_them_as_the_user_aircraft_does(self):
        c = self.client
        made = c.call("AICreateNonATCAircraft", "AssignedObjectId", RequestID=167, szContainerTitle="Vela Tourer",
                      szTailNumber="G-CTRL", InitPos=v.init_position(52.3, -1.2, 3000.0, heading=90.0, airspeed=115))
        self.addCleanup(c.send, "AIRemoveObject", ObjectID=made.object_id, RequestID=167)
        aircraft = made.object_id
        start = self.read(object_id=aircraft)
        self.send("THROTTLE_SET", FULL, object_id=aircraft)  # 140 knots
        self.send("AILERON_SET", -FULL, object_id=aircraft)  # left wing down, 15 degrees a second
        sent = self.read(object_id=aircraft)
        now = self.after(2.0, sent, object_id=aircraft)
        bounds = [140.0 + (start[SPEED] - 140.0) * math.exp(-(now[ZULU] - t[ZULU]) / 5.0) for t in (start, sent)]
        self.assertLessEqual(min(bounds) - 0.5, now[SPEED], (bounds, start, now))
        self.assertLessEqual(now[SPEED], max(bounds) + 0.5, (bounds, start, now))
        self.assertLess(now[BANK], -15.0)
        self.assertGreaterEqual(now[BANK], -60.0)
        self.assertAlmostEqual(now[CLIMB], now[SPEED] * KNOT * math.tan(math.radians(now[PITCH])) / FOOT, places=6)
        later = self.after(1.0, now, object_id=aircraft)
        self.assertGreater((now[HEADING] - later[HEADING]) % 360, 1.0, "the left bank turns it left")
        self.assertEqual([0.0, 0.0, 0.0], self.read(self.CONTROLS)[1:], "the user aircraft's surfaces stay")
