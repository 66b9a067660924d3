"""Requests whose effect on the host's world a client reads back, over TCP: the traffic densities it sets, the main
camera's zoom and sensor mode, and an AI controller dropped or released by AIReleaseControlEx, with its refusals."""

import uuid

from hosted import ChannelTest

import velalink as v

EXCEPTION_ERROR, EXCEPTION_OPERATION_INVALID_FOR_OBJECT = 1, 24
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
        # The main camera is the first view opened; its sensor mode is its camera definition's.
        client.send("CreateCameraDefinition", guidCamera=uuid.uuid4(), ViewType=1, szTitle="Zoom camera")
        client.send("OpenView", szName="Zoom camera", szTitle="Zoom view")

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
