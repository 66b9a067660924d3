"""The host's world over TCP (IPv4 and IPv6): the user aircraft is one object wherever a client looks at it, the frame
events carry the host's frame rate, and every simulator event a client can cause under the host is heard after its
cause, with its data."""

import math
import os
import struct
import tempfile
import time

from hosted import WAIT, ChannelTest, per_channel

import velalink as v

PRIORITY_GIVEN = 0x10  # TransmitClientEvent: the group id is the priority
OUT_OF_RANGE = 20


def event_of(event_id):
    return lambda r: getattr(r, "event_id", None) == event_id and r.name.startswith("Event")


@per_channel
class UserAircraft(ChannelTest):
    def read(self, client, define_id, request_id=1):
        reply = client.call("RequestDataOnSimObject", "ObjectData", RequestID=request_id, DefineID=define_id,
                            Period=v.PERIOD_ONCE)
        return client.values(reply)

    def test_struct_latlonalt_ground_grid_and_velocity_agree_with_the_variables(self):
        client = self.connect()
        for name, units, kind in [("PLANE LATITUDE", "degrees", v.DATUM_FLOAT64),
                                  ("PLANE LONGITUDE", "degrees", v.DATUM_FLOAT64),
                                  ("PLANE ALTITUDE", "meters", v.DATUM_FLOAT64),
                                  ("STRUCT LATLONALT", "", v.DATUM_LATLONALT),
                                  ("GPS GROUND TRUE TRACK", "radians", v.DATUM_FLOAT64),
                                  ("GROUND VELOCITY", "feet per second", v.DATUM_FLOAT64),
                                  ("VELOCITY WORLD", "feet per second", v.DATUM_XYZ)]:
            client.add_to_data_definition(1, name, units, kind)
        # The velocity over the world is the ground's (the wind in it), not the airspeed along the heading.
        latitude, longitude, altitude, structure, track, speed, velocity = self.read(client, 1)
        self.assertGreater(abs(latitude) + abs(longitude), 1.0)  # not at 0, 0
        self.assertAlmostEqual(structure[0], latitude, places=7)
        self.assertAlmostEqual(structure[1], longitude, places=7)
        self.assertAlmostEqual(structure[2], altitude, places=2)
        east, up, north = velocity
        self.assertAlmostEqual(math.hypot(east, north), speed, places=6)
        self.assertAlmostEqual(math.atan2(east, north) % (2 * math.pi), track, places=6)
        # The ground grid around the user's object is laid out where the aircraft is.
        ground = client.call("RequestGroundInfoOnSimObject", "GroundInfo", RequestID=2, ObjectID=v.USER_OBJECT,
                             dwGridWidth=1, dwGridHeight=1, eLatLonFormat=1, eAltFormat=0, Period=v.PERIOD_ONCE)
        point = ground.points[0]
        self.assertAlmostEqual(point["latitude"], latitude, places=2)
        self.assertAlmostEqual(point["longitude"], longitude, places=2)

    def test_a_search_finds_the_objects_next_to_the_aircraft_and_not_one_5_degrees_away(self):
        client = self.connect()
        client.add_to_data_definition(2, "PLANE LATITUDE", "degrees")
        client.add_to_data_definition(2, "PLANE LONGITUDE", "degrees")
        latitude, longitude = self.read(client, 2)
        made = []
        for request_id, (north, east) in enumerate([(0.001, 0.0), (0.0, -0.001), (5.0, 0.0)], 10):
            created = client.call("AICreateSimulatedObject", "AssignedObjectId", szContainerTitle="Python world object",
                                  InitPos=v.init_position(latitude + north, longitude + east, 3000.0),
                                  RequestID=request_id)
            made.append(created.object_id)
            self.addCleanup(client.send, "AIRemoveObject", ObjectID=created.object_id, RequestID=request_id + 10)
        client.request_data_on_sim_object_type(20, 2, radius_meters=10000, kind=v.OBJECT_KIND_ALL)
        first = client.wait_for(lambda r: r.name == "ObjectDataByType" and r.request_id == 20, WAIT)
        found = [first] + [client.wait_for(lambda r: r.name == "ObjectDataByType" and r.request_id == 20, WAIT)
                           for _ in range(first.out_of - 1)]
        self.assertEqual(sorted(r.entry_number for r in found), list(range(1, first.out_of + 1)))
        ids = {r.object_id for r in found}
        self.assertTrue({made[0], made[1]} <= ids, (made, ids))
        self.assertNotIn(made[2], ids)
        # A search that finds nothing: one reply 9 for object 0, entry 0 of 0, no data.
        empty = client.call("RequestDataOnSimObjectType", "ObjectDataByType", RequestID=21, DefineID=2,
                            dwRadiusMeters=1000, type=v.OBJECT_KIND_WEAPON)
        self.assertEqual((empty.object_id, empty.entry_number, empty.out_of, empty.datum_count, empty.size),
                         (0, 0, 0, 0, 44))

    def test_headings_wrap_and_agree_in_every_unit(self):
        client = self.connect()
        client.add_to_data_definition(3, "PLANE HEADING DEGREES TRUE", "degrees")
        client.set_data_on_sim_object(3, [0.5])  # the aircraft turns left: through north within a second
        for name, units in [("PLANE HEADING DEGREES TRUE", "degrees"), ("PLANE HEADING DEGREES TRUE", "radians"),
                            ("PLANE HEADING DEGREES MAGNETIC", "degrees"), ("MAGVAR", "degrees")]:
            client.add_to_data_definition(4, name, units)
        deadline = time.monotonic() + WAIT
        true_heading, radians, magnetic, variation = self.read(client, 4)
        while true_heading < 180 and time.monotonic() < deadline:
            time.sleep(0.1)
            true_heading, radians, magnetic, variation = self.read(client, 4)
        self.assertTrue(350 < true_heading < 360, true_heading)
        self.assertAlmostEqual(radians, math.radians(true_heading), places=9)
        self.assertTrue(0 <= magnetic < 360)
        self.assertAlmostEqual(magnetic, (true_heading - variation) % 360, places=6)
        self.assertNotEqual(variation, 0)

    def test_the_texts_read_as_text_and_a_vehicle_change_is_announced_with_its_file(self):
        client = self.connect()
        client.add_to_data_definition(5, "TITLE", "", v.DATUM_STRING256)
        client.add_to_data_definition(5, "ATC MODEL", "", v.DATUM_STRINGV)
        client.add_to_data_definition(5, "PLANE LATITUDE", "degrees")
        client.subscribe_to_system_event(50, "AircraftLoaded")
        for request_id, (title, model) in enumerate([("Vela Twin", "VT2"), ("Vela Trainer", "VT1")], 6):
            with self.subTest(title):
                client.send("ChangeVehicle", vehicleName=title)
                loaded = client.wait_for(event_of(50), WAIT)
                self.assertEqual(loaded.name, "EventFilename")
                self.assertTrue(loaded.file_name.endswith("\\%s\\aircraft.air" % title), loaded.file_name)
                read_title, read_model, latitude = self.read(client, 5)
                self.assertEqual((read_title, read_model), (title, model))
                self.assertTrue(-90 <= latitude <= 90)  # the datum after the text reads right
                state = client.call("RequestSystemState", "SystemState", RequestID=request_id, szState="AircraftLoaded")
                self.assertEqual(state.string, loaded.file_name)
        client.send("ChangeVehicle", vehicleName="No such aircraft")  # a title the module does not hold
        client.sync()
        self.assertFalse([r for r in client.replies(seconds=0.3) if event_of(50)(r)])
        self.assertEqual(self.read(client, 5)[0], "Vela Trainer")

    def test_an_unreadable_variable_length_text_is_4_zero_bytes_and_the_next_datum_reads_right(self):
        client = self.connect()
        client.add_to_data_definition(6, "PLANE LATITUDE", "degrees")
        client.add_to_data_definition(6, "PLANE ALTITUDE", "", v.DATUM_STRINGV)  # a number: no text to read
        client.add_to_data_definition(6, "PLANE LATITUDE", "degrees")
        reply = client.call("RequestDataOnSimObject", "ObjectData", RequestID=8, DefineID=6, Period=v.PERIOD_ONCE)
        self.assertEqual(reply.size, 40 + 8 + 4 + 8)
        self.assertEqual(reply.data[8:12], b"\0\0\0\0")
        first, text, second = client.values(reply)
        self.assertEqual((text, second), ("", first))


@per_channel
class Frames(ChannelTest):
    def test_frame_events_carry_the_frame_rate_the_host_runs_at_and_the_simulation_rate(self):
        client = self.connect()
        client.subscribe_to_system_event(60, "Frame")
        client.wait_for(event_of(60), WAIT)
        started = time.monotonic()
        frames = [r for r in client.replies(seconds=3.0) if r.name == "EventFrame" and r.event_id == 60]
        counted = len(frames) / (time.monotonic() - started)
        reported = len(frames) / sum(1.0 / f.frame_rate for f in frames)  # the mean of the frame times
        self.assertGreater(counted, 5)
        self.assertLess(abs(reported - counted) / counted, 0.10, (reported, counted))
        self.assertEqual({f.sim_rate for f in frames}, {1.0})


@per_channel
class SimulatorEvents(ChannelTest):
    def subscribe(self, client, names):
        for event_id, name in names.items():
            client.subscribe_to_system_event(event_id, name)
        client.sync()
        return [r for r in client.replies(seconds=0.1)]  # what the subscriptions answered at once

    def transmit(self, client, event_id, name, data=0):
        if name not in self.mapped:
            client.map_client_event_to_sim_event(event_id, name)
            self.mapped.add(name)
        client.transmit_client_event(event_id, data, group_id=1, flags=PRIORITY_GIVEN)

    def setUp(self):
        self.mapped = set()

    def after(self, client, event_id, seconds=0.5):
        """The messages that came after the event, for seconds after it came (in the order they came)."""
        deadline, stream = time.monotonic() + WAIT, []
        while not any(event_of(event_id)(r) for r in stream) and time.monotonic() < deadline:
            stream.extend(client.replies(seconds=0.1))
        self.assertTrue(any(event_of(event_id)(r) for r in stream), event_id)
        stream.extend(client.replies(seconds=seconds))
        return stream[[i for i, r in enumerate(stream) if event_of(event_id)(r)][0] + 1:]

    def test_pause_on_off_and_toggle_pause_the_frames(self):
        client = self.connect()
        self.subscribe(client, {70: "Paused", 71: "Unpaused", 72: "Pause", 73: "Frame", 74: "PauseFrame"})
        self.addCleanup(lambda: self.transmit(client, 81, "PAUSE_OFF"))
        causes = ["PAUSE_ON", "PAUSE_OFF", "PAUSE_TOGGLE", "PAUSE_SET"]
        for cause, data, heard in [("PAUSE_ON", 0, 70), ("PAUSE_OFF", 0, 71), ("PAUSE_TOGGLE", 0, 70),
                                   ("PAUSE_TOGGLE", 0, 71), ("PAUSE_SET", 1, 70), ("PAUSE_SET", 0, 71)]:
            with self.subTest(cause=cause, data=data):
                self.transmit(client, 80 + causes.index(cause), cause, data)
                later = self.after(client, heard)
                paused = heard == 70
                self.assertEqual([r.data for r in later if event_of(72)(r)], [1 if paused else 0])
                # The frame under way when the event came may still end; from the next one on, paused frames
                # are "PauseFrame" only and running frames "Frame" only.
                frames = [r.event_id for r in later if r.name == "EventFrame"]
                now, before = (74, 73) if paused else (73, 74)
                self.assertIn(now, frames)
                self.assertNotIn(before, frames[frames.index(now):])

    def test_flights_are_saved_loaded_and_the_simulation_stops_and_starts_around_a_load(self):
        client = self.connect()
        self.subscribe(client, {90: "FlightSaved", 91: "FlightLoaded", 92: "SimStop", 93: "SimStart"})
        client.send("FlightSave", szFileName="python world %d" % self.family, szTitle="", szDescription="test",
                    Flags=0)
        saved = client.wait_for(event_of(90), WAIT)
        self.assertTrue(saved.file_name.endswith("\\python world %d.fxml" % self.family), saved.file_name)
        time.sleep(0.5)  # the simulation runs again after a dozen quiet frames
        # Saves are written as ".fxml": the name without its extension loads that file.
        client.send("FlightLoad", szFileName="python world %d" % self.family)
        heard = [client.wait_for(lambda r: getattr(r, "event_id", 0) in (91, 92, 93), WAIT) for _ in range(3)]
        self.assertEqual([r.event_id for r in heard], [92, 91, 93])
        self.assertTrue(heard[1].file_name.endswith("\\python world %d.fxml" % self.family), heard[1].file_name)
        state = client.call("RequestSystemState", "SystemState", RequestID=9, szState="FlightLoaded")
        self.assertEqual(state.string, heard[1].file_name)

    def test_a_saved_flight_puts_the_aircraft_back_where_it_was_saved_and_a_missing_one_is_refused(self):
        client = self.connect()
        self.subscribe(client, {94: "FlightSaved", 95: "FlightLoaded", 89: "SimStart"})
        client.add_to_data_definition(96, "PLANE LATITUDE", "degrees")
        client.add_to_data_definition(96, "PLANE LONGITUDE", "degrees")
        client.add_to_data_definition(96, "PLANE ALTITUDE", "feet")
        client.add_to_data_definition(97, "GEAR HANDLE POSITION", "bool")

        def where():
            return client.values(client.call("RequestDataOnSimObject", "ObjectData", RequestID=98, DefineID=96,
                                              Period=v.PERIOD_ONCE))

        # The host is shared: the aircraft goes back where it was.
        self.addCleanup(client.set_data_on_sim_object, 96, where())
        # The aircraft flies on between the writes, the save and the reads: a few seconds of it at most.
        saved, moved = [47.25, -122.5, 6000.0], [49.5, -119.0, 4000.0]
        client.set_data_on_sim_object(96, saved)
        client.set_data_on_sim_object(97, [1.0])
        self.addCleanup(client.set_data_on_sim_object, 97, [0.0])
        name = "python saved %d" % self.family
        for title in ["", "With a title"]:  # the two ways a protocol-4 save goes
            with self.subTest(title=title):
                client.send("FlightSave", szFileName=name, szTitle=title, szDescription="round trip", Flags=0)
                self.assertTrue(client.wait_for(event_of(94), WAIT).file_name.endswith("\\%s.fxml" % name))
                client.set_data_on_sim_object(96, moved)
                client.set_data_on_sim_object(97, [0.0])
                self.assertGreater(abs(where()[0] - saved[0]), 1.0)
                client.send("FlightLoad", szFileName=name)
                client.wait_for(event_of(95), WAIT)
                client.wait_for(event_of(89), WAIT)  # the load's hold is over: no "SimStart" left for later tests
                latitude, longitude, altitude = where()
                self.assertAlmostEqual(latitude, saved[0], delta=0.02)
                self.assertAlmostEqual(longitude, saved[1], delta=0.03)
                self.assertAlmostEqual(altitude, saved[2], delta=300.0)
                gear, = client.values(client.call("RequestDataOnSimObject", "ObjectData", RequestID=99, DefineID=97,
                                                  Period=v.PERIOD_ONCE))
                self.assertEqual(gear, 1.0)
                client.set_data_on_sim_object(96, saved)
                client.set_data_on_sim_object(97, [1.0])
        client.sync()
        self.assertEqual([], client.refusals())
        # A flight never saved, and one of a type no flight is: refused with "out of range" naming the file name.
        for missing in ["python never saved %d" % self.family, "python never saved %d.flt" % self.family]:
            with self.subTest(missing=missing):
                send_id = client.send("FlightLoad", szFileName=missing)
                client.sync()
                self.assertEqual([(r.exception, r.index) for r in client.refusals([send_id])],
                                 [(OUT_OF_RANGE, 1)])

    def test_a_flight_plan_is_activated_with_its_file_and_deactivated(self):
        client = self.connect()
        self.subscribe(client, {100: "FlightPlanActivated", 101: "FlightPlanDeactivated"})
        folder = tempfile.mkdtemp()
        self.addCleanup(os.rmdir, folder)
        path = os.path.join(folder, "route.pln")
        with open(path, "w", encoding="utf-8") as plan:
            plan.write("<WorldPosition>N52° 27' 2.00\",W1° 44' 53.00\",+000327.00</WorldPosition>\n")
        self.addCleanup(os.remove, path)
        windows_path = "Z:" + path.replace("/", "\\")
        client.send("FlightPlanLoad", szFileName=windows_path)
        activated = client.wait_for(event_of(100), WAIT)
        self.assertEqual((activated.name, activated.file_name), ("EventFilename", windows_path))
        client.send("FlightPlanLoad", szFileName="")
        client.wait_for(event_of(101), WAIT)
        with self.assertRaises(v.RequestRefused) as refused:  # a plan file that is not there
            client.call("FlightPlanLoad", "Event", szFileName=windows_path[:-4] + "-missing.pln")
        self.assertEqual(refused.exception.reply.exception_name, "FLIGHT_PLAN_NOT_LOADED")

    def test_weather_mode_requests_announce_the_mode(self):
        client = self.connect()
        self.subscribe(client, {110: "WeatherModeChanged"})
        for request, fields, mode in [("WeatherSetModeGlobal", {}, 3), ("WeatherSetModeCustom", {}, 2),
                                      ("WeatherSetModeTheme", {"szThemeName": ""}, 0)]:
            with self.subTest(request):
                client.send(request, **fields)
                changed = client.wait_for(event_of(110), WAIT)
                self.assertEqual((changed.name, changed.data), ("EventWeatherMode", mode))

    def test_setting_the_position_moves_the_aircraft_and_flying_it_into_the_ground_crashes_it(self):
        client = self.connect()
        self.subscribe(client, {120: "PositionChanged", 121: "Crashed", 122: "CrashReset"})
        client.add_to_data_definition(7, "PLANE LATITUDE", "degrees")
        client.add_to_data_definition(7, "PLANE LONGITUDE", "degrees")
        client.set_data_on_sim_object(7, [47.7, -121.9])
        client.wait_for(event_of(120), WAIT)
        latitude, longitude = client.values(client.call("RequestDataOnSimObject", "ObjectData", RequestID=10,
                                                        DefineID=7, Period=v.PERIOD_ONCE))
        self.assertAlmostEqual(latitude, 47.7, places=2)
        self.assertAlmostEqual(longitude, -121.9, places=2)
        client.add_to_data_definition(8, "PLANE ALTITUDE", "feet")
        client.add_to_data_definition(8, "SIM ON GROUND", "bool")
        client.set_data_on_sim_object(8, [-100.0, 0.0])
        client.wait_for(event_of(121), WAIT)
        altitude, on_ground = client.values(client.call("RequestDataOnSimObject", "ObjectData", RequestID=11,
                                                        DefineID=8, Period=v.PERIOD_ONCE))
        self.assertEqual((altitude, on_ground), (0.0, 1.0))  # on the ground, at elevation 0
        client.wait_for(event_of(122), WAIT * 2)
        altitude, on_ground = client.values(client.call("RequestDataOnSimObject", "ObjectData", RequestID=12,
                                                        DefineID=8, Period=v.PERIOD_ONCE))
        self.assertEqual(on_ground, 0.0)
        self.assertGreater(altitude, 4000.0)  # back where the flight started

    def test_a_view_change_is_announced_with_the_view(self):
        client = self.connect()
        answered = self.subscribe(client, {130: "View"})
        current = [r.data for r in answered if getattr(r, "event_id", 0) == 130]
        view = current[-1] if current else 0
        for _ in range(2):
            self.transmit(client, 131, "VIEW_MODE")
            changed = client.wait_for(event_of(130), WAIT)
            view = (view + 1) % 4
            self.assertEqual(changed.data, view)


@per_channel
class WeatherReply(ChannelTest):
    def test_an_observation_is_as_long_as_its_metar_padded_to_4(self):
        client = self.connect()
        icao = "PW%d" % self.family
        client.send("WeatherCreateStation", RequestID=1, szICAO=icao, szName="Python world", lat=11.0, lon=21.0,
                    alt=100.0)
        for metar in ["%s 181200Z 27010KT 9999 FEW030 15/10 Q1013" % icao, "%s 181200Z %s" % (icao, "RMK " * 300)]:
            with self.subTest(len(metar)):
                client.send("WeatherSetObservation", Seconds=0, szMETAR=metar)
                observed = client.call("WeatherRequestObservationAtStation", "WeatherObservation", RequestID=2,
                                       szICAO=icao)
                self.assertEqual(observed.metar, metar)
                self.assertEqual(observed.size, 20 + (len(metar) & ~3))
                self.assertEqual(observed.raw[16 + len(metar):], b"\0" * (observed.size - 16 - len(metar)))
