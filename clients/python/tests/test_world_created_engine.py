"""A created aircraft's engine and crash in the host's world, over TCP: flown by its controls, its engine's RPM
follows its throttle as the user's does (700 closed, 2400 open) and stops without fuel; flown into the ground it
crashes, and the simulator takes the wreck out of the world ("ObjectRemoved"), so that the object is gone."""

from hosted import WAIT, UserAircraftTest, poll

import velalink as v

EXCEPTION_UNRECOGNIZED_ID = 3
FULL = 16383
ENGINE = [("GENERAL ENG RPM:1", "number"), ("GENERAL ENG COMBUSTION:1", "bool"),
          ("GENERAL ENG THROTTLE LEVER POSITION:1", "number")]
RPM, COMBUSTION, THROTTLE = range(3)
HILL, HILL_FEET = (52.50, -1.35), 320.0 / 0.3048  # the northern hill's top (standins/README.md)


class CreatedAircraftEngine(UserAircraftTest):
    ENGINE, TANKS, STANDING = 240, 241, 246
    EVENTS = {"THROTTLE_SET": 250, "THROTTLE_CUT": 251, "ELEVATOR_SET": 252, "SIM_RATE_SET": 253, "SIM_RATE": 254}

    def setUp(self):
        c = self.client = self.connect()
        for name, units in ENGINE:
            c.add_to_data_definition(self.ENGINE, name, units)
        for name in ("FUEL TANK LEFT MAIN QUANTITY", "FUEL TANK RIGHT MAIN QUANTITY"):
            c.add_to_data_definition(self.TANKS, name, "gallons")
        c.add_to_data_definition(self.STANDING, "PLANE ALTITUDE", "feet")
        c.add_to_data_definition(self.STANDING, "SIM ON GROUND", "bool")
        self.map_events()

    def create(self, request_id, altitude, at=(52.3, -1.2), airspeed=115):
        made = self.client.call("AICreateNonATCAircraft", "AssignedObjectId", RequestID=request_id,
                                szContainerTitle="Vela Tourer", szTailNumber="G-ENGN",
                                InitPos=v.init_position(at[0], at[1], altitude, heading=90.0, airspeed=airspeed))
        return made.object_id

    def test_its_rpm_follows_its_throttle_and_stops_without_fuel(self):
        c = self.client
        aircraft = self.create(242, 3000.0)
        self.addCleanup(c.send, "AIRemoveObject", ObjectID=aircraft, RequestID=242)
        self.assertEqual([700.0, 1.0, 0.0], self.read(self.ENGINE, aircraft))  # at idle, its throttle closed
        self.send("SIM_RATE_SET", 2048)  # eight times real time (the host is shared: real time after the test,
        self.addCleanup(c.sync)  # handled before the session closes, which drops what it has not handled)
        self.addCleanup(self.send, "SIM_RATE")
        for name, data, settles in [("THROTTLE_SET", FULL, 2400.0), ("THROTTLE_CUT", 0, 700.0),
                                    ("THROTTLE_SET", FULL // 2, 700 + 1700 * (FULL // 2) / FULL)]:
            with self.subTest(event=name, data=data):
                self.send(name, data, object_id=aircraft)
                now = poll(lambda: self.read(self.ENGINE, aircraft), lambda e: abs(e[RPM] - settles) < 1.0)
                self.assertAlmostEqual(settles, now[RPM], delta=1.0)
        c.set_data_on_sim_object(self.TANKS, [0.0, 0.0], object_id=aircraft)
        stopped = poll(lambda: self.read(self.ENGINE, aircraft), lambda e: e[RPM] < 1.0)
        self.assertEqual(0.0, stopped[COMBUSTION])
        self.assertLess(stopped[RPM], 1.0)

    def test_flown_into_the_ground_it_crashes_and_is_taken_out_of_the_world(self):
        c = self.client
        c.subscribe_to_system_event(243, "ObjectRemoved")
        self.addCleanup(c.send, "UnsubscribeFromSystemEvent", EventID=243)
        aircraft = self.create(244, 400.0)
        self.send("THROTTLE_SET", FULL, object_id=aircraft)
        self.send("ELEVATOR_SET", -FULL & 0xFFFFFFFF, object_id=aircraft)  # nose down
        removed = c.wait_for(lambda r: r.name == "ObjectAddedRemoved" and r.event_id == 243 and
                             r.object_id == aircraft, WAIT)
        self.assertEqual(aircraft, removed.object_id)
        c.send("AIRemoveObject", ObjectID=aircraft, RequestID=245)
        c.sync()
        self.assertEqual([EXCEPTION_UNRECOGNIZED_ID], [r.exception for r in c.refusals()])

    def test_taken_over_below_a_hills_ground_it_stands_on_that_ground(self):
        c = self.client
        aircraft = self.create(247, 0.0, at=HILL, airspeed=0)  # sea level, inside the hill
        self.addCleanup(c.send, "AIRemoveObject", ObjectID=aircraft, RequestID=247)
        self.send("THROTTLE_CUT", 0, object_id=aircraft)  # its controls taken: it stands by them
        altitude, on_ground = poll(lambda: self.read(self.STANDING, aircraft), lambda p: p[0] > 1.0)
        self.assertAlmostEqual(HILL_FEET, altitude, delta=2.0)  # on the hill's top, not at sea level
        self.assertEqual(1.0, on_ground)
