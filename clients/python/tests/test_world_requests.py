"""Requests whose effect on the host's world a client reads back, over TCP: the traffic densities it sets, the main
camera's zoom and sensor mode, an AI controller dropped or released by AIReleaseControlEx, an observer's settings,
and a mission's instances by GUID; each with its refusals."""

import os
import struct
import uuid

from hosted import ChannelTest

import velalink as v

EXCEPTION_ERROR, EXCEPTION_UNRECOGNIZED_ID, EXCEPTION_OPERATION_INVALID_FOR_OBJECT = 1, 3, 24
USER_AIRCRAFT_ID = 1  # the user's aircraft under the host
TRAFFIC_FIELDS = ("airline", "general_aviation", "road_traffic", "ships_and_ferries", "leisure_boats",
                  "airport_vehicles", "ifr_only")
TRAFFIC_REQUEST = ("uAirlineDensity", "uGADensity", "uRoadTrafficDensity", "uShipsAndFerriesDensity",
                   "uLeisureBoatDensity", "eAirportVehicleDensity", "bIFROnly")


class WorldRequests(ChannelTest):
    def refusals(self, client):
        client.sync()
        return [(r.exception, r.index) for r in client.refusals()]

    def traffic(self, client, request_id):
        reply = client.call("RequestTrafficSettings", "TrafficSettings", RequestID=request_id)
        return tuple(getattr(reply, name) for name in TRAFFIC_FIELDS)

    def test_traffic_densities_set_are_read_back_with_the_ambient_densities_in_16_bits(self):
        client = self.connect()
        before = self.traffic(client, 1)
        self.addCleanup(lambda: self.connect().send("SetTrafficSettings", **dict(zip(TRAFFIC_REQUEST, before))))
        client.send("SetTrafficSettings", **dict(zip(TRAFFIC_REQUEST, (31, 32, 0x10005, 34, 0x20006, 1, 1))))
        self.assertEqual(self.traffic(client, 2), (31, 32, 5, 34, 6, 1, 1))
        self.assertEqual([], self.refusals(client))

    def test_the_main_camera_zooms_by_halves_and_keeps_its_sensor_mode(self):
        client = self.connect()
        # The main camera is the first view open (another session's, while the end of that session is on its way):
        # ChangeView shows this client's camera definition there, whose sensor mode the main camera then has.
        client.send("CreateCameraDefinition", guidCamera=uuid.uuid4(), ViewType=1, szTitle="Zoom camera")
        client.send("OpenView", szName="Zoom camera", szTitle="Zoom view")
        client.send("ChangeView", szName="Zoom camera")

        def fov(request_id):
            reply = client.call("RequestMainCameraFov", "CameraFov", RequestID=request_id)
            return reply.horizontal, reply.vertical

        client.send("SetMainCameraFov", hFov=60.0, vFov=40.0)
        self.assertEqual(fov(10), (60.0, 40.0))
        client.send("MainCameraZoomIn")
        self.assertEqual(fov(11), (30.0, 20.0))
        client.send("MainCameraZoomOut")
        client.send("MainCameraZoomOut")
        self.assertEqual(fov(12), (120.0, 80.0))
        for mode in (1, 0):
            client.send("SetMainCameraSensorMode", eSensorMode=mode)
            self.assertEqual(client.call("RequestMainCameraSensorMode", "CameraSensorMode", RequestID=13).mode, mode)
        self.assertEqual([], self.refusals(client))

    def test_a_dropped_ai_controller_is_gone_and_a_released_one_stays_released(self):
        client = self.connect()
        made = []
        for request_id in (20, 21):
            created = client.call("AICreateNonATCAircraft", "AssignedObjectId", RequestID=request_id,
                                  szContainerTitle="Traffic", szTailNumber="G-DROP",
                                  InitPos=v.init_position(52.3, -1.2, 3000.0, airspeed=200))
            made.append(created.object_id)
            self.addCleanup(client.send, "AIRemoveObject", ObjectID=created.object_id, RequestID=request_id)
        dropped, released = made
        client.add_to_data_definition(22, "AI Desired Speed", "knots")
        client.send("AIReleaseControlEx", ObjectID=dropped, RequestID=23, destroyAI=1)
        client.send("AIReleaseControlEx", ObjectID=released, RequestID=24, destroyAI=0)
        self.assertEqual([], self.refusals(client))
        # Neither flies by its AI any more; the dropped one has no controller left to release, the released one
        # keeps its controller, released.
        for object_id, again in ((dropped, [(EXCEPTION_ERROR, 1)]), (released, [])):
            with self.subTest(object_id=object_id):
                client.set_data_on_sim_object(22, [150.0], object_id=object_id)  # no AI to tell
                self.assertIn((EXCEPTION_OPERATION_INVALID_FOR_OBJECT, v.NO_PARAMETER), self.refusals(client))
                client.send("AIReleaseControlEx", ObjectID=object_id, RequestID=25, destroyAI=0)
                self.assertEqual(again, self.refusals(client))
        for object_id in (0, USER_AIRCRAFT_ID, 0x7FFFFFF0):
            with self.subTest(object_id=object_id):
                client.send("AIReleaseControlEx", ObjectID=object_id, RequestID=26, destroyAI=1)
                self.assertEqual([(EXCEPTION_OPERATION_INVALID_FOR_OBJECT, 1)], self.refusals(client))

    def test_an_observer_reads_back_each_setting_it_is_given_and_ignores_values_out_of_their_sets(self):
        c = self.connect()
        name = "python settings observer %d %d" % (self.family, os.getpid())
        c.send("CreateObserver", szName=name, ObserverData=struct.pack("<3d", 52.0, -1.5, 3000.0) + bytes(56))

        def seen():
            return c.call("RequestObserverData", "ObserverData", RequestID=30, szName=name)

        # (request, fields, what the observer then reads: field -> value)
        cases = [
            ("SetObserverRotation", dict(RotationAngles=(10.0, 20.0, 30.0)), dict(rotation=(10.0, 20.0, 30.0))),
            ("RotateObserver", dict(dwAxis=2, dAngleDegrees=15.0), dict(rotation=(10.0, 20.0, 45.0))),
            ("RotateObserver", dict(dwAxis=7, dAngleDegrees=5.0), dict(rotation=(10.0, 20.0, 50.0))),  # heading
            ("RotateObserver", dict(dwAxis=0, dAngleDegrees=-10.0), dict(rotation=(0.0, 20.0, 50.0))),
            ("SetObserverFieldOfView", dict(fHorizontal=50.0, fVertical=40.0),
             dict(horizontal_fov=50.0, vertical_fov=40.0)),
            ("SetObserverFieldOfView", dict(fHorizontal=0.0, fVertical=30.0),
             dict(horizontal_fov=50.0, vertical_fov=30.0)),
            ("SetObserverFieldOfView", dict(fHorizontal=-1.0, fVertical=-1.0),
             dict(horizontal_fov=50.0, vertical_fov=30.0)),
            ("SetObserverStepSize", dict(fLinearStep=12.5, fAngularStep=90.0),
             dict(linear_step=12.5, angular_step=90.0)),
            ("SetObserverFocalLength", dict(fFocalLength=35.0), dict(focal_length=35.0)),
            ("SetObserverFocusFixed", dict(bFocusFixed=7), dict(focus_fixed=1)),
            ("SetObserverFocusFixed", dict(bFocusFixed=0), dict(focus_fixed=0)),
            ("SetObserverRegime", dict(eRegime=2), dict(regime=2)),
            ("SetObserverRegime", dict(eRegime=3), dict(regime=2)),
        ]
        for request, fields, expected in cases:
            with self.subTest(request=request, fields=fields):
                c.send(request, szName=name, **fields)
                data = seen()
                for field, value in expected.items():
                    got = getattr(data, field)
                    if isinstance(value, tuple):
                        for g, w in zip(got, value):
                            self.assertAlmostEqual(g, w, places=4, msg=field)
                    else:
                        self.assertAlmostEqual(got, value, places=4, msg=field)
        # 1000 m north and 100 m up from where it is.
        latitude, longitude, altitude = seen().position
        c.send("MoveObserver", szName=name, Translation=(0.0, 100.0, 1000.0))
        moved = seen().position
        self.assertAlmostEqual(moved[0] - latitude, 1000.0 / 111195.0, delta=2e-5)
        self.assertAlmostEqual(moved[1], longitude, places=9)
        self.assertGreater(moved[2], altitude)
        # These ignore an observer nobody made.
        for request, fields, _ in cases:
            c.send(request, szName=name + " unmade", **fields)
        self.assertEqual([], self.refusals(c))

    def test_a_mission_instance_is_found_by_its_guid_only_as_its_own_kind(self):
        c = self.connect()
        goal = c.call("RequestGoalDataByIndex", "Goal", RequestID=40, goalIndex=0)
        objective = c.call("RequestMissionObjectiveDataByIndex", "MissionObjective", RequestID=41,
                           missionObjectiveIndex=0)
        segment = c.call("RequestFlightSegmentDataByIndex", "FlightSegment", RequestID=42, flightSegmentIndex=0)
        kinds = [("RequestGoalDataByGUID", "Goal", goal),
                 ("RequestMissionObjectiveDataByGUID", "MissionObjective", objective),
                 ("RequestFlightSegmentDataByGUID", "FlightSegment", segment)]
        for request, reply, by_index in kinds:
            with self.subTest(request):
                by_guid = c.call(request, reply, RequestID=43, guidInstanceID=by_index.instance)
                self.assertEqual(by_guid.raw[16:], by_index.raw[16:])  # the same instance, field for field
                for _, _, other in kinds:
                    if other is not by_index:
                        c.send(request, RequestID=44, guidInstanceID=other.instance)
                c.send(request, RequestID=45, guidInstanceID=uuid.uuid4())
                self.assertEqual([(EXCEPTION_UNRECOGNIZED_ID, 2)] * 3, self.refusals(c))

    def test_a_resolved_goal_reads_its_resolution_until_resolved_again(self):
        c = self.connect()
        goal = c.call("RequestGoalDataByIndex", "Goal", RequestID=46, goalIndex=0)
        self.assertEqual((goal.g2, goal.t3), (0, "Pending"))
        self.addCleanup(c.send, "ResolveGoal", guidInstanceID=goal.instance, goalResolution=0)
        for resolution, state in [(1, "Completed"), (2, "Failed"), (7, "Resolved"), (0, "Pending")]:
            with self.subTest(resolution=resolution):
                c.send("ResolveGoal", guidInstanceID=goal.instance, goalResolution=resolution)
                self.assertEqual([], self.refusals(c))
                now = c.call("RequestGoalDataByGUID", "Goal", RequestID=47, guidInstanceID=goal.instance)
                self.assertEqual((now.g2, now.t3), (resolution, state))
                self.assertEqual((now.g1, now.t1, now.t2), (goal.g1, goal.t1, goal.t2))

    def test_a_ground_clamped_object_stays_on_the_ground_until_let_go(self):
        c = self.connect()
        made = c.call("AICreateNonATCAircraft", "AssignedObjectId", RequestID=60, szContainerTitle="Traffic",
                      szTailNumber="G-LOW", InitPos=v.init_position(52.3, -1.2, 3000.0, heading=90.0, airspeed=150))
        aircraft = made.object_id
        self.addCleanup(c.send, "AIRemoveObject", ObjectID=aircraft, RequestID=60)
        c.add_to_data_definition(61, "PLANE ALTITUDE", "feet")
        c.add_to_data_definition(61, "SIM ON GROUND", "bool", v.DATUM_INT32)
        c.add_to_data_definition(62, "PLANE ALTITUDE", "meters")

        def read():
            return c.values(c.call("RequestDataOnSimObject", "ObjectData", RequestID=63, DefineID=61,
                                   ObjectID=aircraft, Period=v.PERIOD_ONCE))

        feet, on_ground = read()
        self.assertEqual((round(feet, 3), on_ground), (3000.0, 0))
        c.send("AISetGroundClamp", ObjectID=aircraft, bGroundClamp=1)
        self.assertEqual(read(), [0.0, 1])
        c.set_data_on_sim_object(62, [500.0], object_id=aircraft)  # a climb it is held from
        self.assertEqual(read(), [0.0, 1])
        c.send("AISetGroundClamp", ObjectID=aircraft, bGroundClamp=0)
        c.set_data_on_sim_object(62, [500.0], object_id=aircraft)
        self.assertAlmostEqual(read()[0], 500.0 / 0.3048, places=6)
        self.assertEqual(read()[1], 0)
        self.assertEqual([], self.refusals(c))
        # Only the client that made it may clamp it; an unknown object is refused.
        other = self.connect()
        other.send("AISetGroundClamp", ObjectID=aircraft, bGroundClamp=1)
        other.send("AISetGroundClamp", ObjectID=0x7FFFFFF0, bGroundClamp=1)
        self.assertEqual([(25, 1), (EXCEPTION_UNRECOGNIZED_ID, 1)], self.refusals(other))
        self.assertEqual(read()[1], 0)
