"""What the host's world holds for a client, over TCP: every object a client creates reads its position structure
and its title as its variables and its kind say, and can be placed; aircraft fly on over the poles; writes that
would not be finite in the simulation's units are refused; the world holds a small mission, attach points on the
user aircraft, shadow switches, and a time of day that runs."""

import math
import os
import shutil
import struct
import tempfile
import time
import uuid

from hosted import WAIT, ChannelTest

import velalink as v

USER_AIRCRAFT_ID = 1  # the user aircraft's object id under the host (RequestAttachPointData takes no 0)
GOAL = uuid.UUID("5ec00001-0a11-4b00-9057-484f53540001")
OBJECTIVE = uuid.UUID("5ec00002-0a11-4b00-9057-484f53540002")
SEGMENT = uuid.UUID("5ec00003-0a11-4b00-9057-484f53540003")
LANDING_TRIGGER = uuid.UUID("5ec00004-0a11-4b00-9057-484f53540004")
PLACE = 10  # define id: the position and title of an object
FEET_PER_METRE = 3.280839895013123


def as_uuid(value):
    return value if isinstance(value, uuid.UUID) else uuid.UUID(bytes_le=bytes(value))


class CreatedObjects(ChannelTest):
    def setUp(self):
        self.client = self.connect()
        for name, units, kind in [("STRUCT LATLONALT", "", v.DATUM_LATLONALT), ("PLANE LATITUDE", "degrees", v.DATUM_FLOAT64),
                                  ("PLANE LONGITUDE", "degrees", v.DATUM_FLOAT64),
                                  ("PLANE ALTITUDE", "meters", v.DATUM_FLOAT64), ("TITLE", "", v.DATUM_STRING256)]:
            self.client.add_to_data_definition(PLACE, name, units, kind)

    def place(self, object_id, request_id=90):
        reply = self.client.call("RequestDataOnSimObject", "ObjectData", RequestID=request_id, DefineID=PLACE,
                                 ObjectID=object_id, Period=v.PERIOD_ONCE)
        return self.client.values(reply)

    def created(self, request, request_id, **fields):
        made = self.client.call(request, "AssignedObjectId", RequestID=request_id, **fields)
        self.addCleanup(self.client.send, "AIRemoveObject", ObjectID=made.object_id, RequestID=request_id)
        return made.object_id

    def assertAgrees(self, object_id, title, what):
        structure, latitude, longitude, metres, named = self.place(object_id)
        self.assertNotEqual(structure, (0.0, 0.0, 0.0), what)
        self.assertAlmostEqual(structure[0], latitude, places=6, msg=what)
        self.assertAlmostEqual(structure[1], longitude, places=6, msg=what)
        self.assertAlmostEqual(structure[2], metres, places=2, msg=what)
        self.assertEqual(named, title, what)
        return latitude, longitude, metres

    def plan_file(self):
        folder = tempfile.mkdtemp(prefix="velalink-world-")
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, "north.pln")
        with open(path, "w", encoding="utf-8") as plan:
            plan.write("<?xml version=\"1.0\"?>\n<FlightPlan.FlightPlan>\n"
                       "  <ATCWaypoint><WorldPosition>N52\u00b0 27' 14.04\",W1\u00b0 44' 52.80\",+003000.00"
                       "</WorldPosition></ATCWaypoint>\n"
                       "  <ATCWaypoint><WorldPosition>N52\u00b0 36' 0.00\",W1\u00b0 44' 52.80\",+004000.00"
                       "</WorldPosition></ATCWaypoint>\n</FlightPlan.FlightPlan>\n")
        return "Z:" + path.replace("/", "\\")

    def test_every_kind_reads_its_position_structure_and_title_as_its_variables_say(self):
        position = v.init_position(47.25, -122.5, 1000.0, heading=90.0, airspeed=120)
        kinds = [("simulated object", "Host World Glider",
                  self.created("AICreateSimulatedObject", 60, szContainerTitle="Host World Glider", InitPos=position)),
                 ("non-ATC aircraft", "Host World Tourer",
                  self.created("AICreateNonATCAircraft", 61, szContainerTitle="Host World Tourer",
                               szTailNumber="G-WRLD", InitPos=position)),
                 ("parked aircraft", "Host World Airliner",
                  self.created("AICreateParkedATCAircraft", 62, szContainerTitle="Host World Airliner",
                               szTailNumber="G-PARK", szAirportID="EGBB")),
                 ("en-route aircraft", "Host World Liner",
                  self.created("AICreateEnrouteATCAircraft", 63, szContainerTitle="Host World Liner",
                               szTailNumber="G-PLAN", iFlightNumber=7, szFlightPlanPath=self.plan_file(),
                               dFlightPlanPosition=0.5, bTouchAndGo=0))]
        for what, title, object_id in kinds:
            with self.subTest(what):
                latitude, longitude, metres = self.assertAgrees(object_id, title, what)
                if what in ("simulated object", "non-ATC aircraft"):
                    self.assertAlmostEqual(latitude, 47.25, places=4)
                    self.assertAlmostEqual(metres, 304.8, places=1)
        # The ones in flight agree with their variables later on as well.
        time.sleep(1.0)
        for what, title, object_id in kinds[1:]:
            with self.subTest(what + ", a second later"):
                self.assertAgrees(object_id, title, what)

    def test_a_created_object_is_placed_through_its_initial_position_and_refuses_a_latitude_of_1e308_radians(self):
        glider = self.created("AICreateSimulatedObject", 64, szContainerTitle="Host World Glider",
                              InitPos=v.init_position(47.25, -122.5, 1000.0))
        self.client.add_to_data_definition(11, "INITIAL POSITION", "", v.DATUM_INITPOSITION)
        self.client.set_data_on_sim_object(11, [v.init_position(-33.75, 151.25, 2000.0, heading=45.0)],
                                           object_id=glider)
        latitude, longitude, metres = self.assertAgrees(glider, "Host World Glider", "placed")
        self.assertAlmostEqual(latitude, -33.75, places=5)
        self.assertAlmostEqual(longitude, 151.25, places=5)
        self.assertAlmostEqual(metres, 2000.0 / FEET_PER_METRE, places=2)
        self.client.add_to_data_definition(12, "PLANE LATITUDE", "radians")
        self.client.set_data_on_sim_object(12, [1e308], object_id=glider)
        self.client.sync()
        after = self.assertAgrees(glider, "Host World Glider", "after the refused write")
        self.assertAlmostEqual(after[0], -33.75, places=5)


class FlyingOn(ChannelTest):
    def test_an_aircraft_flown_over_a_pole_flies_on_south_on_the_other_side(self):
        client = self.connect()
        for name, units in [("PLANE LATITUDE", "degrees"), ("PLANE LONGITUDE", "degrees"),
                            ("PLANE HEADING DEGREES TRUE", "degrees")]:
            client.add_to_data_definition(20, name, units)
        client.add_to_data_definition(21, "AMBIENT WIND VELOCITY", "meters per second")
        # 111 m short of the north pole, heading north at 230 miles per hour (103 m/s).
        made = client.call("AICreateNonATCAircraft", "AssignedObjectId", szContainerTitle="Polar", szTailNumber="G-POLE",
                           InitPos=v.init_position(89.999, 10.0, 3000.0, heading=0.0, airspeed=230), RequestID=70)
        self.addCleanup(client.send, "AIRemoveObject", ObjectID=made.object_id, RequestID=70)

        def read():
            return client.values(client.call("RequestDataOnSimObject", "ObjectData", RequestID=71, DefineID=20,
                                             ObjectID=made.object_id, Period=v.PERIOD_ONCE))

        time.sleep(2.5)  # some 150 m past the pole
        latitude1, longitude1, heading1 = read()
        time.sleep(1.0)
        latitude2, longitude2, heading2 = read()
        self.assertAlmostEqual(abs(longitude1 - 10.0), 180.0, delta=1.0)  # on the other side
        # Flying south, but for the angle it crabs at in the wind (its track is its heading plus the wind).
        wind = client.values(client.call("RequestDataOnSimObject", "ObjectData", RequestID=72, DefineID=21,
                                         ObjectID=made.object_id, Period=v.PERIOD_ONCE))[0]
        crab = math.degrees(math.asin(min(1.0, wind / 103.0)))
        self.assertAlmostEqual(heading1, 180.0, delta=1.0 + crab)
        self.assertAlmostEqual(heading2, 180.0, delta=1.0 + crab)
        self.assertLess(latitude2, latitude1 - 0.0005)  # away from the pole: 100 m in the second


class RefusedWrites(ChannelTest):
    def test_a_user_aircraft_longitude_of_1e308_radians_leaves_it_where_it_was(self):
        client = self.connect()
        client.add_to_data_definition(30, "PLANE LONGITUDE", "radians")
        client.add_to_data_definition(31, "PLANE LONGITUDE", "degrees")

        def longitude():
            return client.values(client.call("RequestDataOnSimObject", "ObjectData", RequestID=32, DefineID=31,
                                             Period=v.PERIOD_ONCE))[0]

        before = longitude()
        client.set_data_on_sim_object(30, [1e308])
        client.sync()
        after = longitude()
        self.assertTrue(math.isfinite(after), after)
        self.assertAlmostEqual(after, before, delta=0.05)  # it flew on from where it was


class Mission(ChannelTest):
    def test_the_world_holds_a_goal_an_objective_a_segment_and_its_landing_trigger(self):
        client = self.connect()
        counts = [(request, client.call(request, "Count", RequestID=40 + n))
                  for n, request in enumerate(["RequestGoalCount", "RequestMissionObjectiveCount",
                                               "RequestFlightSegmentCount", "RequestLandingTriggerCount"])]
        self.assertEqual([(c.kind, c.count) for _, c in counts], [(0, 1), (1, 1), (2, 1), (3, 1)])
        goal = client.call("RequestGoalDataByIndex", "Goal", RequestID=50, goalIndex=0)
        self.assertEqual(as_uuid(goal.instance), GOAL)
        self.assertEqual((goal.g1, goal.g2, goal.t1, goal.t2, goal.t3),
                         (1, 0, "Land at Birmingham", "Fly the circuit and land on runway 33", "Pending"))
        objective = client.call("RequestMissionObjectiveDataByIndex", "MissionObjective", RequestID=51,
                                missionObjectiveIndex=0)
        self.assertEqual((as_uuid(objective.instance), objective.o1, objective.o2, objective.text),
                         (OBJECTIVE, 1, 1, "Complete the circuit at Birmingham"))
        child = client.call("RequestChildGoalDataByIndex", "ChildGoal", RequestID=52, parentGuidInstanceID=OBJECTIVE,
                            goalIndex=0)
        self.assertEqual(as_uuid(child.child), GOAL)
        segment = client.call("RequestFlightSegmentDataByIndex", "FlightSegment", RequestID=53, flightSegmentIndex=0)
        self.assertEqual((as_uuid(segment.instance), as_uuid(segment.second), segment.range_groups, segment.ranges),
                         (SEGMENT, LANDING_TRIGGER, 1, 2))
        airspeed = client.call("RequestFlightSegmentRangeData", "FlightSegmentRange", RequestID=54,
                               guidInstanceID=SEGMENT, rangeIndex=1)
        self.assertEqual((airspeed.r1, airspeed.r2, airspeed.r3, airspeed.text, airspeed.group_text1,
                          airspeed.group_text2), (2, 65, 80, "Airspeed", "Final approach", "Runway 33"))
        landings = client.call("RequestLandingTriggerLandingInfoCount", "LandingTriggerCount", RequestID=55,
                               landingTriggerIndex=0)
        self.assertEqual((as_uuid(landings.trigger), landings.landing_count), (LANDING_TRIGGER, 1))
        landing = client.call("RequestLandingTriggerLandingInfoByIndex", "LandingInfo", RequestID=56,
                              landingTriggerInstanceID=LANDING_TRIGGER, landingIndex=0)
        self.assertEqual(landing.value, 1)
        self.assertEqual(struct.unpack("<3d", landing.record), (52.4439, -1.7369, 325.0))


class MainCamera(ChannelTest):
    MAIN_CAMERA_REQUESTS = [("CameraSetRelative6DOF", dict(fDeltaY=1.0, fHeadingDeg=10.0)),
                            ("SetMainCameraSensorMode", dict(eSensorMode=1)),
                            ("SetMainCameraHorizontalFov", dict(hFov=60.0)),
                            ("SetMainCameraVerticalFov", dict(vFov=45.0)),
                            ("SetMainCameraFov", dict(hFov=60.0, vFov=45.0))]

    def refused(self, client):
        sent = {client.send(name, **fields): name for name, fields in self.MAIN_CAMERA_REQUESTS}
        client.sync()
        return sorted((sent[r.send_id], r.exception, r.index) for r in client.refusals(list(sent)))

    def test_the_main_camera_is_the_first_view_a_client_opens(self):
        client = self.connect()
        self.assertEqual(self.refused(client), sorted((name, 1, v.NO_PARAMETER)
                                                      for name, _ in self.MAIN_CAMERA_REQUESTS))
        client.send("OpenView", szName="", szTitle="Panel view")
        self.assertEqual(self.refused(client), [])
        client.close()
        # Closed with its session, once the server has seen the connection end (a later client's requests can
        # come before that).
        other, deadline = self.connect(), time.monotonic() + WAIT
        while len(refused := self.refused(other)) < len(self.MAIN_CAMERA_REQUESTS) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(len(refused), len(self.MAIN_CAMERA_REQUESTS))


class UserAircraftAndSettings(ChannelTest):
    def test_the_user_aircraft_has_attach_points_and_the_lighting_its_shadows(self):
        client = self.connect()
        hook = client.call("RequestAttachPointData", "AttachPointData", RequestID=80, dwObjectID=USER_AIRCRAFT_ID,
                           szAttachPointName="attach_tow_hook", bRequestWorldCoordinates=1)
        for got, want in zip(hook.offset, (0.0, -0.5 * FEET_PER_METRE, -4.0 * FEET_PER_METRE)):
            self.assertAlmostEqual(got, want, places=5)
        self.assertEqual(tuple(hook.rotation), (0.0, 0.0, 0.0))
        client.add_to_data_definition(81, "PLANE LATITUDE", "radians")
        latitude, = client.values(client.call("RequestDataOnSimObject", "ObjectData", RequestID=81, DefineID=81,
                                              Period=v.PERIOD_ONCE))
        self.assertAlmostEqual(hook.world_position[0], latitude, delta=1e-4)  # a few metres from the aircraft
        tip = client.call("RequestAttachPointData", "AttachPointData", RequestID=82, dwObjectID=USER_AIRCRAFT_ID,
                          szAttachPointName="attach_wing_tip_left", bRequestWorldCoordinates=0)
        self.assertAlmostEqual(tip.offset[0], -5.5 * FEET_PER_METRE, places=5)
        self.assertEqual(client.call("RequestShadowFlags", "ShadowFlags", RequestID=83).value, 0x7)

    def test_the_time_of_day_runs_and_the_session_lasts_as_long_as_it_ran(self):
        client = self.connect()
        client.add_to_data_definition(84, "ZULU TIME", "seconds")

        def duration():
            return client.call("RequestSessionDuration", "SessionDuration", RequestID=86).duration

        def now():
            """The time of day, read between two reads of the session's duration, which runs on the same clock
            of the simulation: frames go on between the requests (many of them on a busy machine)."""
            before = duration()
            zulu, = client.values(client.call("RequestDataOnSimObject", "ObjectData", RequestID=85, DefineID=84,
                                              Period=v.PERIOD_ONCE))
            return zulu, before, duration()

        zulu1, before1, after1 = now()
        time.sleep(1.5)
        zulu2, before2, after2 = now()
        self.assertAlmostEqual(zulu2 - zulu1, 1.5, delta=0.75)
        # The session lasted as long as the time of day ran: its duration ran as far between the reads.
        self.assertGreaterEqual(zulu2 - zulu1, before2 - after1 - 1e-6)
        self.assertLessEqual(zulu2 - zulu1, after2 - before1 + 1e-6)
        self.assertGreater(before1, 0.0)
        self.assertLess(before1, 3600.0)  # the host started this hour, not at midnight
