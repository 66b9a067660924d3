"""The ground of the host's world, over TCP: sea level but for hills east and north of the start, with a valley
between the two eastern ones; the ground information grid, the aircraft's GROUND ALTITUDE and PLANE ALT ABOVE GROUND
where an aircraft placed on the ground stands and where a round it drops detonates all give the same elevation."""

import time

from hosted import WAIT, UserAircraftTest

import velalink as v

FOOT = 0.3048
HILL, VALLEY, SOUTH_HILL = (52.50, -1.35), (52.47, -1.35), (52.44, -1.35)  # standins/README.md
START, FAR = (52.45, -1.55), (47.7, -121.9)


class Ground(UserAircraftTest):
    HELD, GROUNDED, START_AT = 230, 231, 232
    EVENTS = {"PARKING_BRAKE_SET": 233, "GEAR_DOWN": 234, "GEAR_UP": 235, "WEAPON_FIRE": 236}

    def setUp(self):
        c = self.client = self.connect()
        for name, units in [("PLANE LATITUDE", "degrees"), ("PLANE LONGITUDE", "degrees"),
                            ("PLANE ALTITUDE", "feet"), ("AIRSPEED TRUE", "knots")]:
            c.add_to_data_definition(self.HELD, name, units)
        for name, units in [("SIM ON GROUND", "bool"), ("PLANE ALTITUDE", "feet"), ("GROUND ALTITUDE", "feet"),
                            ("PLANE ALT ABOVE GROUND", "feet")]:
            c.add_to_data_definition(self.GROUNDED, name, units)
        c.add_to_data_definition(self.START_AT, "Initial Position", "", v.DATUM_INITPOSITION)
        self.map_events()
        self.keep_the_flight(self.HELD)

    def grid(self, south_west, north_east, points):
        """Elevations in metres along the line from south_west to north_east."""
        reply = self.client.call("RequestGroundInfo", "GroundInfo", RequestID=240, minLat=south_west[0],
                                 minLon=south_west[1], minAlt=0.0, maxLat=north_east[0], maxLon=north_east[1],
                                 maxAlt=0.0, dwGridWidth=1, dwGridHeight=points, eLatLonFormat=1, eAltFormat=0,
                                 eSourceFlags=0)
        self.assertTrue(all(p["found"] for p in reply.points), reply.points)
        return [p["elevation"] for p in reply.points]

    def test_the_ground_rises_on_the_hills_dips_between_them_and_is_sea_level_elsewhere(self):
        south, valley, north = self.grid(SOUTH_HILL, HILL, 3)
        self.assertAlmostEqual(north, 320.0, delta=0.5)
        self.assertAlmostEqual(south, 280.0, delta=0.5)
        self.assertTrue(20.0 < valley < 100.0, valley)
        self.assertEqual(self.grid(START, START, 1), [0.0])
        self.assertEqual(self.grid(FAR, FAR, 1), [0.0])

    def test_an_aircraft_on_a_hill_stands_at_its_elevation_and_reads_the_same_ground(self):
        c = self.client
        self.send("PARKING_BRAKE_SET", 1)  # it stays where it stands
        self.send("GEAR_DOWN")
        c.set_data_on_sim_object(self.START_AT, v.init_position(HILL[0], HILL[1], 0.0, on_ground=True))
        c.sync()
        self.assertEqual([], c.refusals())
        ground = self.grid(HILL, HILL, 1)[0] / FOOT
        self.assertAlmostEqual(ground, 320.0 / FOOT, delta=2.0)  # on the hill's top
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:  # and it stays there over the frames
            on_ground, altitude, ground_altitude, above = self.read(self.GROUNDED)
            self.assertEqual(on_ground, 1.0)
            self.assertAlmostEqual(altitude, ground, places=6)
            self.assertAlmostEqual(ground_altitude, ground, places=6)
            self.assertAlmostEqual(above, 0.0, places=6)
            time.sleep(0.1)
        # The ground under the aircraft, as the grid around it says.
        point = c.call("RequestGroundInfoOnSimObject", "GroundInfo", RequestID=241, ObjectID=v.USER_OBJECT,
                       dwGridWidth=1, dwGridHeight=1, eLatLonFormat=1, eAltFormat=1, Period=v.PERIOD_ONCE).points[0]
        self.assertAlmostEqual(point["elevation"], ground, places=6)
        # Above the hill, in the air: its height above the ground is its altitude less the hill's.
        c.set_data_on_sim_object(self.START_AT, v.init_position(HILL[0], HILL[1], 3000.0, airspeed=120))
        c.sync()
        on_ground, altitude, ground_altitude, above = self.read(self.GROUNDED)
        self.assertEqual(on_ground, 0.0)
        self.assertAlmostEqual(ground_altitude, ground, delta=1.0)  # it has flown a frame or two
        self.assertAlmostEqual(above, altitude - ground_altitude, places=6)

    def test_a_round_dropped_over_a_hill_detonates_on_its_ground(self):
        c = self.client
        c.subscribe_to_system_event(237, "WeaponDetonated")
        self.addCleanup(c.send, "UnsubscribeFromSystemEvent", EventID=237)
        c.set_data_on_sim_object(self.START_AT, v.init_position(HILL[0], HILL[1], 3000.0, airspeed=120))
        c.send("AttachWeaponToObject", szContainerTitle="Practice Bomb", dwObjectID=v.USER_OBJECT, hardpointIndex=2,
               numOfRounds=1)
        self.send("WEAPON_FIRE", 2)
        blast = c.wait_for(lambda r: r.name == "EventWeapon" and r.event_id == 237, WAIT)
        at = (blast.value20, blast.value28)  # where it was dropped: latitude, longitude
        ground = self.grid(at, at, 1)[0] / FOOT
        self.assertGreater(ground, 100.0 / FOOT)  # on the hill, not at sea level
        self.assertAlmostEqual(blast.value36, ground, places=6)
