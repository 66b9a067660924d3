"""The host's world through the Python client: facilities in reach of the aircraft, traffic that flies, the airports'
weather stations."""

import math
import os
import re
import tempfile
import time

from hosted import WAIT, ChannelTest

import velalink as v

START = (52.45, -1.55)  # the host's start, between Birmingham and Coventry
REACH_KM = 200.0
LISTS = ((v.FACILITY_AIRPORT, "AirportList", 33), (v.FACILITY_WAYPOINT, "WaypointList", 37),
         (v.FACILITY_NDB, "NdbList", 41), (v.FACILITY_VOR, "VorList", 77), (v.FACILITY_TACAN, "TacanList", 45))
POSITION = 90  # define id of the user aircraft's position


def distance_m(lat1, lon1, lat2, lon2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    a = math.sin((p2 - p1) / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(math.radians(lon2 - lon1) / 2) ** 2
    return 2 * 6371000.0 * math.asin(math.sqrt(a))


def off_track_in_wind(track, heading, knots, wind_from, wind):
    """Degrees between a track flown and the one an aircraft of that heading and airspeed makes in that wind."""
    east = knots * math.sin(math.radians(heading)) - wind * math.sin(math.radians(wind_from))
    north = knots * math.cos(math.radians(heading)) - wind * math.cos(math.radians(wind_from))
    return (track - math.degrees(math.atan2(east, north)) + 180.0) % 360.0 - 180.0


def bearing(lat1, lon1, lat2, lon2):
    p1, p2, dl = math.radians(lat1), math.radians(lat2), math.radians(lon2 - lon1)
    b = math.atan2(math.sin(dl) * math.cos(p2), math.cos(p1) * math.sin(p2) - math.sin(p1) * math.cos(p2) * math.cos(dl))
    return math.degrees(b) % 360


class World(ChannelTest):
    def setUp(self):
        self.client = self.connect()
        self.client.add_to_data_definition(POSITION, "PLANE LATITUDE", "degrees")
        self.client.add_to_data_definition(POSITION, "PLANE LONGITUDE", "degrees")

    def fly_to(self, latitude, longitude):
        """Puts the user aircraft there; it flies on from there."""
        self.client.set_data_on_sim_object(POSITION, [latitude, longitude])
        self.client.sync()

    def aircraft(self, object_id=v.USER_OBJECT, define_id=POSITION):
        reply = self.client.call("RequestDataOnSimObject", "ObjectData", RequestID=91, DefineID=define_id,
                                 ObjectID=object_id, Period=v.PERIOD_ONCE)
        return self.client.values(reply)

    def simulated_seconds(self):
        """The session's duration: the simulation's own clock."""
        return self.client.call("RequestSessionDuration", "SessionDuration", RequestID=97).duration

    def until_simulated(self, at):
        """Waits until the simulation's clock (simulated_seconds) reads at least `at`: a busy machine's frames can
        fall behind the wall clock."""
        deadline = time.monotonic() + WAIT
        while self.simulated_seconds() < at:
            self.assertLess(time.monotonic(), deadline, "the simulation's clock did not reach %.1f s" % at)
            time.sleep(0.1)

    def assertNothingMore(self, name):
        self.client.sync()
        with self.assertRaises(v.Timeout):
            self.client.wait_for(name, 0.3)

    def facility_list(self, kind, name, request_id):
        """Every part of a list: the parts as they came."""
        first = self.client.call("RequestFacilitiesList", name, type=kind, RequestID=request_id)
        parts = [first]
        while len(parts) < first.out_of:
            parts.append(self.client.wait_for(lambda r: r.name == name and r.request_id == request_id, WAIT))
        return parts


class Facilities(World):
    def tearDown(self):
        self.fly_to(*START)

    def test_each_list_holds_the_facilities_within_reach_of_the_aircraft(self):
        self.fly_to(*START)
        for kind, name, entry_size in LISTS:
            with self.subTest(name):
                parts = self.facility_list(kind, name, 100 + kind)
                latitude, longitude = self.aircraft()
                entries = [e for part in parts for e in part.entries]
                self.assertEqual([p.entry_number for p in parts], list(range(parts[0].out_of)))
                for part in parts:
                    self.assertEqual(part.size, 28 + (part.count + 1) * entry_size)
                self.assertGreaterEqual(len(entries), 36 if kind != v.FACILITY_TACAN else 10)
                for e in entries:  # the aircraft flew on a few metres meanwhile
                    self.assertLess(distance_m(latitude, longitude, e["latitude"], e["longitude"]),
                                    REACH_KM * 1000 + 1000, e["ident"])
        airports = [e["ident"] for e in self.facility_list(v.FACILITY_AIRPORT, "AirportList", 110)[0].entries]
        self.assertIn("EGBB", airports)
        self.assertNotIn("LFPG", airports)  # Paris is 450 km away

    def test_an_empty_list_is_one_part_of_no_entry(self):
        self.fly_to(40.0, -40.0)  # mid-Atlantic
        for kind, name, entry_size in LISTS:
            with self.subTest(name):
                parts = self.facility_list(kind, name, 120 + kind)
                self.assertNothingMore(name)
                self.assertEqual(len(parts), 1)
                self.assertEqual((parts[0].count, parts[0].entry_number, parts[0].out_of), (0, 0, 0))
                self.assertEqual(parts[0].size, 28 + entry_size)

    def test_a_subscription_hears_of_the_facilities_that_come_into_reach_as_the_aircraft_flies(self):
        def reported(place):
            report = self.client.wait_for(lambda r: r.name == "AirportList" and r.request_id == 70, WAIT)
            idents = [e["ident"] for e in report.entries]
            for e in report.entries:
                self.assertLess(distance_m(place[0], place[1], e["latitude"], e["longitude"]),
                                REACH_KM * 1000 + 1000, e["ident"])
            return idents

        self.fly_to(*START)
        self.client.send("SubscribeToFacilities", type=v.FACILITY_AIRPORT, RequestID=70)
        home = reported(START)
        self.assertIn("EGBB", home)
        paris = (48.9, 2.4)
        self.fly_to(*paris)
        there = reported(paris)
        self.assertIn("LFPG", there)
        self.assertFalse(set(home) & set(there))
        # Back home: what left reach is reported again as it comes back.
        self.fly_to(*START)
        self.assertEqual(sorted(reported(START)), sorted(home))
        self.client.send("UnsubscribeToFacilities", type=v.FACILITY_AIRPORT)
        self.fly_to(*paris)
        time.sleep(1.0)  # two checks of reach
        self.assertNothingMore("AirportList")


class Traffic(World):
    def create_in_flight(self, latitude, longitude, heading, request_id, feet=3000.0, airspeed=230):
        """An uncontrolled aircraft; 230 (miles per hour, the host's unit for it) is 199.9 knots."""
        created = self.client.call("AICreateNonATCAircraft", "AssignedObjectId", szContainerTitle="Traffic",
                                   szTailNumber="G-TEST", RequestID=request_id,
                                   InitPos=v.init_position(latitude, longitude, feet, heading=heading,
                                                           airspeed=airspeed))
        self.addCleanup(self.client.send, "AIRemoveObject", ObjectID=created.object_id, RequestID=request_id)
        return created.object_id

    def test_an_aircraft_created_in_flight_flies_its_heading_at_its_airspeed(self):
        self.client.add_to_data_definition(92, "PLANE LATITUDE", "degrees")
        self.client.add_to_data_definition(92, "PLANE LONGITUDE", "degrees")
        self.client.add_to_data_definition(92, "AIRSPEED TRUE", "knots")
        self.client.add_to_data_definition(93, "PLANE HEADING DEGREES TRUE", "degrees")
        self.client.add_to_data_definition(94, "AMBIENT WIND DIRECTION", "degrees")
        self.client.add_to_data_definition(94, "AMBIENT WIND VELOCITY", "knots")
        aircraft = self.create_in_flight(52.3, -1.2, 45.0, 200)

        def where():
            """Where it is, and the simulation's time before and after the read (frames pass between requests)."""
            before = self.simulated_seconds()
            place = self.aircraft(aircraft, 92)
            return place, before, self.simulated_seconds()

        (lat0, lon0, knots), before0, after0 = where()
        self.assertAlmostEqual(knots, 230 * 1609.344 / 1852, places=6)
        self.until_simulated(after0 + 3.0)
        (lat1, lon1, _), before1, after1 = where()
        flown, speed = distance_m(lat0, lon0, lat1, lon1), knots * 1852 / 3600
        # At its airspeed on the simulation's clock, which a busy machine's wall clock need not follow.
        self.assertGreaterEqual(flown, 0.85 * speed * (before1 - after0))
        self.assertLessEqual(flown, 1.15 * speed * (after1 - before0))
        # Along its heading, carried by the wind where it flies.
        wind_from, wind = self.aircraft(aircraft, 94)

        def off_track(heading, lat_a, lon_a, lat_b, lon_b):
            return off_track_in_wind(bearing(lat_a, lon_a, lat_b, lon_b), heading, knots, wind_from, wind)

        self.assertAlmostEqual(off_track(45.0, lat0, lon0, lat1, lon1), 0.0, delta=0.5)
        # A client that writes its heading turns it.
        self.client.set_data_on_sim_object(93, [180.0], object_id=aircraft)
        lat2, lon2, _ = self.aircraft(aircraft, 92)
        self.until_simulated(self.simulated_seconds() + 1.0)
        lat3, lon3, _ = self.aircraft(aircraft, 92)
        self.assertAlmostEqual(off_track(180.0, lat2, lon2, lat3, lon3), 0.0, delta=0.5)

    def test_a_search_around_the_aircraft_finds_the_traffic_where_it_has_flown(self):
        self.client.add_to_data_definition(94, "STRUCT LATLONALT", "", v.DATUM_LATLONALT)
        self.client.add_to_data_definition(94, "PLANE HEADING DEGREES TRUE", "degrees")
        self.client.add_to_data_definition(95, "AIRSPEED TRUE", "knots")
        self.client.add_to_data_definition(95, "AMBIENT WIND DIRECTION", "degrees")
        self.client.add_to_data_definition(95, "AMBIENT WIND VELOCITY", "knots")
        # Where the search around the user aircraft looks (metres), and next to it an aircraft flying at 102.8 m/s
        # away from it: the user aircraft flies on too (61.7 m/s, turning 1.5 degrees a second), so one flying its
        # way would stay within the radius whenever the test comes at that part of the user's turn.
        (latitude, longitude, altitude), heading = self.aircraft(define_id=94)
        away = (heading + 180.0) % 360.0
        created = self.simulated_seconds()
        aircraft = self.create_in_flight(latitude, longitude, away, 210, feet=altitude / 0.3048)

        def found(radius, request_id):
            self.client.request_data_on_sim_object_type(request_id, POSITION, radius, v.OBJECT_KIND_AIRPLANE)
            first = self.client.wait_for(lambda r: r.name == "ObjectDataByType" and r.request_id == request_id, WAIT)
            if first.out_of == 0:  # one empty reply: nothing found
                self.assertEqual((first.object_id, first.entry_number, first.size), (0, 0, 44))
                return {}
            replies = [first] + [self.client.wait_for(
                lambda r: r.name == "ObjectDataByType" and r.request_id == request_id, WAIT)
                for _ in range(first.out_of - 1)]
            return {r.object_id: self.client.values(r) for r in replies}

        first = found(400, 211)
        # On the simulation's clock, which a busy machine's wall clock need not follow.
        self.assertLess(self.simulated_seconds() - created, 1.5, "the first search came too late to say anything")
        self.assertIn(aircraft, first)
        self.until_simulated(created + 6.0)  # 700 m and more apart by now
        self.assertNotIn(aircraft, found(400, 212))
        near = found(5000, 213)
        self.assertIn(aircraft, near)
        where = self.aircraft(aircraft)
        self.assertLess(distance_m(near[aircraft][0], near[aircraft][1], where[0], where[1]), 50.0)
        knots, wind_from, wind = self.aircraft(aircraft, 95)
        off = off_track_in_wind(bearing(latitude, longitude, where[0], where[1]), away, knots, wind_from, wind)
        self.assertLess(abs(off), 1.0, "flown its heading from where it was made, carried by the wind where it flies")

    def test_a_parked_aircraft_stands_at_its_airport_and_an_unknown_airport_is_refused(self):
        parked = self.client.call("AICreateParkedATCAircraft", "AssignedObjectId", szContainerTitle="Airliner",
                                  szTailNumber="G-PARK", szAirportID="EGBB", RequestID=220)
        self.addCleanup(self.client.send, "AIRemoveObject", ObjectID=parked.object_id, RequestID=221)
        at = self.aircraft(parked.object_id)
        self.assertLess(distance_m(at[0], at[1], 52.4539, -1.748), 100.0)
        time.sleep(0.5)
        self.assertEqual(self.aircraft(parked.object_id), at)
        with self.assertRaises(v.RequestRefused) as refused:
            self.client.call("AICreateParkedATCAircraft", "AssignedObjectId", szContainerTitle="Airliner",
                             szTailNumber="G-PARK", szAirportID="ZZZZ", RequestID=222)
        self.assertEqual(refused.exception.reply.exception, 33)  # the traffic module's reason 1

    def test_an_enroute_aircraft_flies_its_flight_plan(self):
        folder = tempfile.mkdtemp(prefix="velalink-plan-")
        self.addCleanup(lambda: [os.remove(os.path.join(folder, f)) for f in os.listdir(folder)] and None)
        waypoints = [(52.4539, -1.748, 3000), (52.6, -1.748, 4000), (52.6, -1.5, 4000)]

        def dms(value, positive, negative):
            whole = abs(value)
            d, m = int(whole), int(whole * 60) % 60
            return "%s%d\u00b0 %d' %.2f\"" % (positive if value >= 0 else negative, d, m, whole * 3600 - d * 3600 - m * 60)

        def write_plan(name, points):
            with open(os.path.join(folder, name + ".pln"), "w", encoding="utf-8") as plan:
                plan.write("<?xml version=\"1.0\"?>\n<FlightPlan.FlightPlan>\n")
                for lat, lon, alt in points:
                    plan.write("  <ATCWaypoint><WorldPosition>%s,%s,+%06d.00</WorldPosition></ATCWaypoint>\n" % (
                        dms(lat, "N", "S"), dms(lon, "E", "W"), alt))
                plan.write("</FlightPlan.FlightPlan>\n")
            return "Z:" + os.path.join(folder, name + ".pln").replace("/", "\\")

        path = write_plan("route", waypoints)
        # A first leg of 300 m: after 3 s at 250 knots (386 m) it has turned east at its end.
        short = write_plan("short", [(52.4539, -1.748, 3000), (52.4566, -1.748, 3000), (52.4566, -1.6, 3000)])
        self.client.add_to_data_definition(95, "PLANE LATITUDE", "degrees")
        self.client.add_to_data_definition(95, "PLANE LONGITUDE", "degrees")
        self.client.add_to_data_definition(95, "PLANE HEADING DEGREES TRUE", "degrees")
        self.client.add_to_data_definition(95, "AIRSPEED TRUE", "knots")

        def enroute(position, request_id, plan=path):
            created = self.client.call("AICreateEnrouteATCAircraft", "AssignedObjectId", szContainerTitle="Airliner",
                                       szTailNumber="G-PLAN", iFlightNumber=12, szFlightPlanPath=plan,
                                       dFlightPlanPosition=position, bTouchAndGo=0, RequestID=request_id)
            self.addCleanup(self.client.send, "AIRemoveObject", ObjectID=created.object_id, RequestID=request_id)
            return created.object_id

        turning = enroute(0.0, 233, short)
        began = self.simulated_seconds()  # it flies from when it was made, before this
        first = enroute(0.0, 230)
        lat0, lon0, heading, knots = self.aircraft(first, 95)
        read = self.simulated_seconds()
        self.assertLess(distance_m(lat0, lon0, 52.4539, -1.748), 300.0)
        self.assertAlmostEqual(heading, 0.0, delta=0.5)
        self.assertEqual(knots, 250.0)
        self.until_simulated(read + 2.0)
        lat1, lon1, _, _ = self.aircraft(first, 95)
        self.assertGreater(distance_m(lat0, lon0, lat1, lon1), 150.0)
        self.assertAlmostEqual(bearing(lat0, lon0, lat1, lon1), 0.0, delta=0.5)
        self.until_simulated(began + 3.0)
        lat, lon, heading, _ = self.aircraft(turning, 95)
        self.assertAlmostEqual(lat, 52.4566, delta=0.0002)
        self.assertGreater(lon, -1.748)
        self.assertAlmostEqual(heading, 90.0, delta=0.5)
        # Halfway along the second leg, heading east.
        second = enroute(1.5, 231)
        lat, lon, heading, _ = self.aircraft(second, 95)
        self.assertAlmostEqual(lat, 52.6, delta=0.01)
        self.assertAlmostEqual(lon, -1.624, delta=0.01)
        self.assertAlmostEqual(heading, 90.0, delta=1.0)
        # A parked aircraft given the plan takes off along it.
        parked = self.client.call("AICreateParkedATCAircraft", "AssignedObjectId", szContainerTitle="Airliner",
                                  szTailNumber="G-PARK", szAirportID="EGBB", RequestID=234).object_id
        self.addCleanup(self.client.send, "AIRemoveObject", ObjectID=parked, RequestID=235)
        lat0, lon0, _, _ = self.aircraft(parked, 95)
        self.client.send("AISetAircraftFlightPlan", ObjectID=parked, szFlightPlanPath=path, RequestID=236)
        self.until_simulated(self.simulated_seconds() + 2.0)
        lat1, lon1, heading, knots = self.aircraft(parked, 95)
        self.assertEqual(knots, 250.0)
        self.assertGreater(distance_m(lat0, lon0, lat1, lon1), 150.0)
        self.assertAlmostEqual(heading, 0.0, delta=0.5)
        with self.assertRaises(v.RequestRefused) as refused:
            self.client.call("AICreateEnrouteATCAircraft", "AssignedObjectId", szContainerTitle="Airliner",
                             szTailNumber="G-PLAN", iFlightNumber=13, szFlightPlanPath=path[:-9] + "none.pln",
                             dFlightPlanPosition=0.0, bTouchAndGo=0, RequestID=232)
        self.assertEqual(refused.exception.reply.exception_name, "FLIGHT_PLAN_NOT_LOADED")


class AirportWeather(World):
    METAR = r"^%s \d{6}Z \d{5}KT \d{4} (FEW|SCT|BKN)\d{3} \d{2}/\d{2} Q\d{4}$"

    def test_every_airport_is_a_station_that_answers_its_metar(self):
        first = self.client.call("WeatherRequestObservationAtStation", "WeatherObservation", RequestID=300,
                                 szICAO="EGBB")
        self.assertRegex(first.metar, self.METAR % "EGBB")
        self.assertEqual(first.size, 20 + (len(first.metar) & ~3))
        again = self.client.call("WeatherRequestObservationAtStation", "WeatherObservation", RequestID=301,
                                 szICAO="egbb")
        self.assertEqual(again.metar, first.metar)
        nearest = self.client.call("WeatherRequestObservationAtNearestStation", "WeatherObservation", RequestID=302,
                                   lat=53.35, lon=-2.27)  # Manchester's field
        self.assertRegex(nearest.metar, self.METAR % "EGCC")
        paris = self.client.call("WeatherRequestInterpolatedObservation", "WeatherObservation", RequestID=303,
                                 lat=49.01, lon=2.55, alt=1000.0)
        self.assertRegex(paris.metar, self.METAR % "LFPG")
        # Farther than 200 km from every station the global observation answers; the nearest station still does.
        ocean = self.client.call("WeatherRequestInterpolatedObservation", "WeatherObservation", RequestID=306,
                                 lat=50.0, lon=-25.0, alt=1000.0)
        self.assertRegex(ocean.metar, r"^GLOB ")
        far = self.client.call("WeatherRequestObservationAtNearestStation", "WeatherObservation", RequestID=307,
                               lat=50.0, lon=-25.0)
        self.assertRegex(far.metar, r"^EI[A-Z]{2} ")
        # An airport's station is not the client's to make, nor to remove.
        self.client.send("WeatherCreateStation", RequestID=304, szICAO="EGBB", szName="mine", lat=52.0, lon=-1.0,
                         alt=100.0)
        self.client.send("WeatherRemoveStation", szICAO="EGBB")
        self.client.sync()
        self.assertEqual([r.exception_name for r in self.client.refusals()],
                         ["STATION_NOT_CREATED", "STATION_NOT_REMOVED"])
        self.assertTrue(re.match(self.METAR % "EGBB", self.client.call(
            "WeatherRequestObservationAtStation", "WeatherObservation", RequestID=305, szICAO="EGBB").metar))
