"""The AI of the aircraft a client creates in the host's world, over TCP: what its AI properties read (the pilot, the
ATC aircraft's schedule and flight plan), what the aircraft does when a client writes them (a desired speed and
heading flown, a waypoint list followed), an "Initial Position" that resets it, and a release of its AI control
after which its properties are refused and it no longer flies by itself."""

import math
import re
import struct
import time

from hosted import WAIT, ChannelTest, plan_file
from test_surroundings import bearing, distance_m

import velalink as v

EXCEPTION_OPERATION_INVALID_FOR_OBJECT = 24
EGBB = (52.453899, -1.748030)  # Birmingham, an airport of the host's facilities
EGBE = (52.369701, -1.479720)  # Coventry


def turn(a, b):
    """The smallest turn from heading b to heading a, degrees."""
    return (a - b + 180.0) % 360.0 - 180.0


def waypoint(latitude, longitude, feet, knots=0.0, flags=0):
    return struct.pack("<3dId8x", latitude, longitude, feet, flags, knots)


class AIProperties(ChannelTest):
    PILOT, TRAFFIC, PLACE, SPEED, HEADING, ROUTE, GROUND, START = range(40, 48)

    def setUp(self):
        c = self.client = self.connect()
        for name, units, kind in [("AI Desired Speed", "knots", v.DATUM_FLOAT64),
                                  ("AI Desired Heading", "degrees", v.DATUM_FLOAT64),
                                  ("AI Current Waypoint", "number", v.DATUM_INT32),
                                  ("AI GroundTurnSpeed", "knots", v.DATUM_FLOAT64),
                                  ("AI GroundTurnTime", "seconds", v.DATUM_FLOAT64),
                                  ("AI GroundCruiseSpeed", "knots", v.DATUM_FLOAT64),
                                  ("AI Traffic State", "", v.DATUM_STRING64)]:
            c.add_to_data_definition(self.PILOT, name, units, kind)
        for name, units, kind in [("AI Traffic IsIFR", "bool", v.DATUM_INT32),
                                  ("AI Traffic FromAirport", "", v.DATUM_STRING8),
                                  ("AI Traffic ToAirport", "", v.DATUM_STRING8),
                                  ("AI Traffic ETD", "seconds", v.DATUM_FLOAT64),
                                  ("AI Traffic ETA", "seconds", v.DATUM_FLOAT64),
                                  ("AI Traffic Current Airport", "", v.DATUM_STRING8),
                                  ("AI Traffic Assigned Runway", "", v.DATUM_STRING8),
                                  ("AI Traffic Assigned Parking", "", v.DATUM_STRING32)]:
            c.add_to_data_definition(self.TRAFFIC, name, units, kind)
        for name, units in [("PLANE LATITUDE", "degrees"), ("PLANE LONGITUDE", "degrees"),
                            ("PLANE HEADING DEGREES TRUE", "degrees"), ("AIRSPEED TRUE", "knots")]:
            c.add_to_data_definition(self.PLACE, name, units)
        c.add_to_data_definition(self.SPEED, "AI Desired Speed", "knots")
        c.add_to_data_definition(self.HEADING, "AI Desired Heading", "degrees")
        c.add_to_data_definition(self.ROUTE, "AI Waypoint List", "", v.DATUM_WAYPOINT)
        c.add_to_data_definition(self.GROUND, "AI GroundTurnSpeed", "knots")
        c.add_to_data_definition(self.GROUND, "AI GroundTurnTime", "seconds")
        c.add_to_data_definition(self.START, "Initial Position", "", v.DATUM_INITPOSITION)

    def read(self, object_id, define_id, request_id=50):
        return self.client.values(self.client.call("RequestDataOnSimObject", "ObjectData", RequestID=request_id,
                                                   DefineID=define_id, ObjectID=object_id, Period=v.PERIOD_ONCE))

    def create(self, request, request_id, **fields):
        made = self.client.call(request, "AssignedObjectId", RequestID=request_id, **fields)
        self.addCleanup(self.client.send, "AIRemoveObject", ObjectID=made.object_id, RequestID=request_id)
        return made.object_id

    def in_flight(self, request_id, latitude=52.3, longitude=-1.2, heading=45.0):
        return self.create("AICreateNonATCAircraft", request_id, szContainerTitle="Traffic", szTailNumber="G-AIAI",
                           InitPos=v.init_position(latitude, longitude, 3000.0, heading=heading, airspeed=230))

    def once(self, object_id, define_id, check):
        """The object's values once check(values) holds: the frames that bring it come when a busy machine lets them."""
        deadline = time.monotonic() + WAIT
        while not check(values := self.read(object_id, define_id)) and time.monotonic() < deadline:
            time.sleep(0.1)
        return values

    def refusals(self):
        self.client.sync()
        return [(r.exception, r.index) for r in self.client.refusals()]

    def test_an_uncontrolled_aircraft_flies_the_speed_the_heading_and_the_waypoints_its_ai_is_given(self):
        c = self.client
        aircraft = self.in_flight(60)
        self.assertEqual(self.read(aircraft, self.PILOT), [0.0, 0.0, -1, 10.0, 2.0, 20.0, "Flying"])
        c.set_data_on_sim_object(self.SPEED, [300.0], object_id=aircraft)
        c.set_data_on_sim_object(self.HEADING, [90.0], object_id=aircraft)
        c.set_data_on_sim_object(self.GROUND, [12.0, 3.5], object_id=aircraft)
        self.assertEqual([], self.refusals())
        self.assertEqual(self.read(aircraft, self.PILOT)[:6], [300.0, 90.0, -1, 12.0, 3.5, 20.0])
        # At the next frame it turns and speeds up.
        lat0, lon0, heading, knots = self.once(aircraft, self.PLACE, lambda p: abs(turn(p[2], 90.0)) < 0.01)
        self.assertAlmostEqual(heading, 90.0, delta=0.01)
        self.assertAlmostEqual(knots, 300.0, places=6)
        lat1, lon1, _, _ = self.once(aircraft, self.PLACE, lambda p: distance_m(lat0, lon0, p[0], p[1]) > 100.0)
        self.assertAlmostEqual(turn(bearing(lat0, lon0, lat1, lon1), 90.0), 0.0, delta=0.5)
        # A list of two waypoints 1 km north and then 1 km further east, flown at 400 knots.
        north = (lat1 + 0.009, lon1)
        east = (north[0], north[1] + 0.015)
        c.set_data_on_sim_object(self.ROUTE, waypoint(*north, 3000.0, 400.0) + waypoint(*east, 3000.0, 400.0),
                                 object_id=aircraft, array_count=2)
        self.assertEqual([], self.refusals())
        lat2, lon2, heading, knots = self.once(aircraft, self.PLACE, lambda p: p[3] == 400.0)
        self.assertEqual(self.read(aircraft, self.PILOT)[2], 0)  # flying to waypoint 0 at its speed
        self.assertAlmostEqual(turn(heading, bearing(lat2, lon2, *north)), 0.0, delta=1.0)
        deadline = time.monotonic() + WAIT
        while self.read(aircraft, self.PILOT)[2] == 0 and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(self.read(aircraft, self.PILOT)[2], 1)  # past the first: on to the second
        lat3, lon3, heading, _ = self.read(aircraft, self.PLACE)
        self.assertLess(distance_m(lat3, lon3, *north), 1000.0)
        self.assertAlmostEqual(heading, 90.0, delta=1.0)
        deadline = time.monotonic() + WAIT
        while self.read(aircraft, self.PILOT)[2] == 1 and time.monotonic() < deadline:
            time.sleep(0.2)
        pilot = self.read(aircraft, self.PILOT)
        self.assertEqual((pilot[2], pilot[6]), (-1, "Arrived"))
        lat4, lon4, _, _ = self.read(aircraft, self.PLACE)
        self.assertLess(distance_m(lat4, lon4, *east), 1.0)  # it stays at the last
        # An uncontrolled aircraft has no schedule: the traffic properties cannot be read (zeros).
        self.assertEqual(self.read(aircraft, self.TRAFFIC), [0, "", "", 0.0, 0.0, "", "", ""])

    def test_an_atc_aircraft_reads_its_schedule_its_airports_and_its_parking(self):
        parked = self.create("AICreateParkedATCAircraft", 61, szContainerTitle="Airliner", szTailNumber="G-GATE",
                             szAirportID="EGBB")
        ifr, origin, destination, etd, eta, airport, runway, parking = self.read(parked, self.TRAFFIC)
        self.assertEqual((ifr, origin, destination, airport, runway), (1, "EGBB", "", "EGBB", ""))
        self.assertTrue(re.fullmatch(r"Gate \d+", parking), parking)
        self.assertTrue(1700.0 < etd <= 1800.0, etd)  # due to leave half an hour after it was parked
        self.assertAlmostEqual(eta - etd, 3600.0, places=6)
        self.assertEqual(self.read(parked, self.PILOT)[6], "Parked")
        # The time to departure runs with the simulation.
        self.assertLess(self.once(parked, self.TRAFFIC, lambda t: t[3] < etd - 0.2)[3], etd - 0.2)
        # An en-route aircraft from Birmingham to Coventry: its airports are the plan's ends.
        path = plan_file(self, [(*EGBB, 3000), (*EGBE, 3000)], "hop")
        enroute = self.create("AICreateEnrouteATCAircraft", 62, szContainerTitle="Airliner", szTailNumber="G-HOPS",
                              iFlightNumber=7, szFlightPlanPath=path,
                              dFlightPlanPosition=0.0, bTouchAndGo=0)
        ifr, origin, destination, etd, eta, airport, runway, parking = self.read(enroute, self.TRAFFIC)
        self.assertEqual((ifr, origin, destination, airport, parking), (1, "EGBB", "EGBE", "", ""))
        length = distance_m(*EGBB, *EGBE)
        self.assertAlmostEqual(eta - etd, length / (250 * 1852 / 3600.0), delta=30.0)  # at 250 knots
        self.assertEqual(self.read(enroute, self.PILOT)[2::4], [1, "En route"])  # to waypoint 1

    def test_its_times_read_and_write_in_any_unit_of_time_and_in_no_other(self):
        c = self.client
        times, turn_time = 48, 49
        for name in ("AI Traffic ETD", "AI Traffic ETA"):
            for units in ("seconds", "minutes", "hours", "days", "feet", "number"):
                c.add_to_data_definition(times, name, units)
        for units in ("seconds", "minutes", "feet", ""):
            c.add_to_data_definition(turn_time, "AI GroundTurnTime", units)
        self.assertEqual([], self.refusals())
        parked = self.create("AICreateParkedATCAircraft", 66, szContainerTitle="Airliner", szTailNumber="G-TIME",
                             szAirportID="EGBB")
        read = self.read(parked, times)
        for at, values in ((0, read[:6]), (6, read[6:])):
            seconds, minutes, hours, days, feet, number = values
            self.assertGreater(seconds, 1000.0)
            self.assertAlmostEqual(minutes, seconds / 60.0, places=9)
            self.assertAlmostEqual(hours, seconds / 3600.0, places=9)
            self.assertAlmostEqual(days, seconds / 86400.0, places=9)
            self.assertEqual((feet, number), (0.0, 0.0), at)  # not a time: not read
        self.assertEqual(self.read(parked, turn_time), [2.0, 2.0 / 60.0, 0.0, 0.0])
        c.set_data_on_sim_object(turn_time, [1.0, 0.25, 5.0, 7.0], object_id=parked)  # the last two are refused
        self.assertEqual([(20, 3), (20, 4)], self.refusals())
        self.assertEqual(self.read(parked, turn_time), [15.0, 0.25, 0.0, 0.0])  # 0.25 minutes written last

    def test_its_speeds_and_heading_read_and_write_in_units_of_their_kind_and_in_no_other(self):
        c = self.client
        measures, units = 51, ("knots", "meters per second", "feet", "number", "seconds")
        for name in ("AI Desired Speed", "AI GroundTurnSpeed", "AI GroundCruiseSpeed"):
            for unit in units:
                c.add_to_data_definition(measures, name, unit)
        for unit in ("degrees", "radians", "knots", "number"):
            c.add_to_data_definition(measures, "AI Desired Heading", unit)
        aircraft = self.in_flight(67)
        c.set_data_on_sim_object(self.SPEED, [300.0], object_id=aircraft)
        c.set_data_on_sim_object(self.HEADING, [90.0], object_id=aircraft)
        knots = 1852.0 / 3600.0
        expected = []
        for value in (300.0, 10.0, 20.0):
            expected += [value, value * knots, 0.0, 0.0, 0.0]
        expected += [90.0, math.pi / 2, 0.0, 0.0]
        read = self.read(aircraft, measures)
        self.assertEqual(len(read), len(expected))
        for at, (got, want) in enumerate(zip(read, expected)):
            self.assertAlmostEqual(got, want, places=9, msg="datum %d" % at)
        # Written in a unit of another kind: each such datum refused (20 with its position), the others written.
        c.set_data_on_sim_object(measures, [200.0, 100.0, 1.0, 2.0, 3.0] * 3 + [45.0, 1.0, 7.0, 8.0],
                                 object_id=aircraft)
        self.assertEqual(self.refusals(), [(20, n) for n in (3, 4, 5, 8, 9, 10, 13, 14, 15, 18, 19)])
        read = self.read(aircraft, measures)
        self.assertAlmostEqual(read[0], 100.0 / knots, places=9)  # metres per second, written after knots
        self.assertAlmostEqual(read[15], 1.0 * 180.0 / math.pi, places=9)  # radians, written after degrees

    def test_an_initial_position_resets_it_and_a_released_aircraft_is_its_clients_to_fly(self):
        c = self.client
        aircraft = self.in_flight(63, heading=0.0)
        c.set_data_on_sim_object(self.START, v.init_position(51.5, -0.5, 2000.0, heading=180.0, airspeed=150),
                                 object_id=aircraft)
        self.assertEqual([], self.refusals())
        latitude, longitude, heading, knots = self.read(aircraft, self.PLACE)
        self.assertAlmostEqual(latitude, 51.5, delta=0.01)
        self.assertAlmostEqual(longitude, -0.5, delta=0.01)
        self.assertAlmostEqual(heading, 180.0, delta=0.01)
        self.assertEqual(knots, 150.0)
        c.send("AIReleaseControl", ObjectID=aircraft, RequestID=64)
        self.assertEqual([], self.refusals())
        at = self.read(aircraft, self.PLACE)
        time.sleep(0.5)
        self.assertEqual(self.read(aircraft, self.PLACE), at)  # nothing flies it now
        c.set_data_on_sim_object(self.SPEED, [250.0], object_id=aircraft)
        self.assertIn((EXCEPTION_OPERATION_INVALID_FOR_OBJECT, 0xFFFFFFFF), self.refusals())
        self.assertEqual(self.read(aircraft, self.PILOT), [0.0, 0.0, 0, 0.0, 0.0, 0.0, ""])

    def test_a_simulated_object_has_no_ai(self):
        c = self.client
        made = self.create("AICreateSimulatedObjectEx", 65, szContainerTitle="Crate",
                           InitPos=v.init_position(52.3, -1.2, 0.0, on_ground=True), isDisabled=1, OwnerID=0)
        self.assertEqual(self.read(made, self.PILOT), [0.0, 0.0, 0, 0.0, 0.0, 0.0, ""])
        c.set_data_on_sim_object(self.SPEED, [250.0], object_id=made)
        self.assertIn((EXCEPTION_OPERATION_INVALID_FOR_OBJECT, 0xFFFFFFFF), self.refusals())
        latitude, longitude, _, _ = self.read(made, self.PLACE)
        self.assertAlmostEqual(latitude, 52.3, places=6)
        self.assertAlmostEqual(longitude, -1.2, places=6)
