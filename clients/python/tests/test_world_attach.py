"""Objects fastened to others in the host's world, over TCP: an attached object is where its parent is plus the
offset, turned as the parent is and by the attachment's rotations, follows the parent as it moves, stays where it was
once released; a new object can be made attached; each request's refusals. And what an object does with an event delivered to it: it fires its own weapons."""

import math
import time

from hosted import WAIT, ChannelTest

import velalink as v

EXCEPTION_UNRECOGNIZED_ID = 3
METRES_PER_DEGREE = 111195.0
FEET = 0.3048


class Attachments(ChannelTest):
    PLACE = 90

    def setUp(self):
        c = self.client = self.connect()
        for name, units in [("PLANE LATITUDE", "degrees"), ("PLANE LONGITUDE", "degrees"), ("PLANE ALTITUDE", "feet")]:
            c.add_to_data_definition(self.PLACE, name, units)

    def create(self, request_id, latitude, longitude, feet=1000.0):
        made = self.client.call("AICreateSimulatedObject", "AssignedObjectId", RequestID=request_id,
                                szContainerTitle="Python towed object",
                                InitPos=v.init_position(latitude, longitude, feet))
        self.addCleanup(self.client.send, "AIRemoveObject", ObjectID=made.object_id, RequestID=request_id)
        return made.object_id

    def read(self, object_id):
        return self.client.values(self.client.call("RequestDataOnSimObject", "ObjectData", RequestID=91,
                                                   DefineID=self.PLACE, ObjectID=object_id, Period=v.PERIOD_ONCE))

    def refusals(self):
        self.client.sync()
        return [(r.exception, r.index) for r in self.client.refusals()]

    def assertPlace(self, got, want):
        self.assertAlmostEqual(got[0], want[0], delta=1e-6)
        self.assertAlmostEqual(got[1], want[1], delta=1e-6)
        self.assertAlmostEqual(got[2], want[2], delta=0.01)

    def test_an_attached_object_follows_its_parent_until_released(self):
        c = self.client
        parent, child = self.create(92, 52.0, -1.5), self.create(93, 52.2, -1.2, 500.0)
        # 100 feet ahead of the parent (heading north) and 10 feet above, less the child's own 20 feet forward.
        c.send("AttachSimObjectToSimObject", dwObjectID1=parent, vecOff1=(0.0, 10.0, 100.0), rotOff1=(0.0, 0.0, 0.0),
               dwObjectID2=child, vecOff2=(0.0, 0.0, 20.0), rotOff2=(0.0, 0.0, 0.0))
        self.assertEqual([], self.refusals())
        north = 80.0 * FEET / METRES_PER_DEGREE
        self.assertPlace(self.read(child), (52.0 + north, -1.5, 1010.0))
        # The parent moves: at the next simulation frame the child is where the parent now is.
        c.set_data_on_sim_object(self.PLACE, [52.1, -1.4, 2000.0], object_id=parent)
        deadline = time.monotonic() + WAIT
        while abs(self.read(child)[0] - 52.1 - north) > 1e-6 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertPlace(self.read(child), (52.1 + north, -1.4, 2010.0))
        # Released, it stays where it was.
        c.send("ReleaseSimObjectFromSimObject", dwObjectID1=parent, dwObjectID2=child)
        self.assertEqual([], self.refusals())
        c.set_data_on_sim_object(self.PLACE, [52.3, -1.3, 3000.0], object_id=parent)
        c.add_to_data_definition(94, "PLANE ALTITUDE", "feet")
        for _ in range(3):  # frames go by
            c.call("RequestDataOnSimObject", "ObjectData", RequestID=95, DefineID=94, ObjectID=parent,
                   Period=v.PERIOD_ONCE)
            time.sleep(0.1)
        self.assertPlace(self.read(child), (52.1 + north, -1.4, 2010.0))

    def test_the_attachment_rotations_turn_the_child_about_the_point_it_hangs_from(self):
        c = self.client
        attitude = 97
        for name in ("PLANE HEADING DEGREES TRUE", "PLANE PITCH DEGREES", "PLANE BANK DEGREES"):
            c.add_to_data_definition(attitude, name, "degrees")
        s45 = math.sqrt(0.5)
        # rotOff1 and rotOff2 (pitch, bank, heading, degrees), the child's point (feet: right, up, forward), the
        # parent's heading; then the child's centre from the parent's point (east, up, north feet) and attitude.
        cases = [((0, 0, 90), (0, 0, 0), (0, 0, 20), 0, (-20, 0, 0), (90, 0, 0)),
                 ((0, 0, 90), (0, 0, 90), (0, 0, 20), 0, (0, 0, -20), (0, 0, 0)),
                 ((0, 0, 90), (0, 0, 0), (0, 0, 20), 90, (0, 0, 20), (180, 0, 0)),
                 ((30, 0, 0), (0, 0, 0), (0, 0, 20), 0, (0, -10, -20 * math.cos(math.radians(30))), (0, 30, 0)),
                 ((0, 45, 0), (0, 0, 0), (10, 0, 0), 0, (-10 * s45, 10 * s45, 0), (0, 0, 45)),
                 ((0, 0, 0), (0, 45, 0), (10, 0, 0), 0, (-10 * s45, -10 * s45, 0), (0, 0, -45))]
        for rot1, rot2, point, heading, offset, turned in cases:
            with self.subTest(rotOff1=rot1, rotOff2=rot2, point=point, heading=heading):
                made = c.call("AICreateSimulatedObject", "AssignedObjectId", RequestID=98,
                              szContainerTitle="Python towed object",
                              InitPos=v.init_position(52.0, -1.5, 1000.0, heading=heading))
                self.addCleanup(c.send, "AIRemoveObject", ObjectID=made.object_id, RequestID=98)
                parent, child = made.object_id, self.create(99, 52.2, -1.2, 500.0)
                # The parent's point: 100 feet ahead of it, 10 feet above.
                c.send("AttachSimObjectToSimObject", dwObjectID1=parent, vecOff1=(0.0, 10.0, 100.0),
                       rotOff1=tuple(map(float, rot1)), dwObjectID2=child, vecOff2=tuple(map(float, point)),
                       rotOff2=tuple(map(float, rot2)))
                self.assertEqual([], self.refusals())
                ahead = (100.0 if heading == 0 else 0.0, 100.0 if heading == 90 else 0.0)  # north, east
                north = (ahead[0] + offset[2]) * FEET / METRES_PER_DEGREE
                latitude = 52.0 + north
                east = (ahead[1] + offset[0]) * FEET / (METRES_PER_DEGREE * math.cos(math.radians(latitude)))
                self.assertPlace(self.read(child), (latitude, -1.5 + east, 1010.0 + offset[1]))
                got = self.client.values(c.call("RequestDataOnSimObject", "ObjectData", RequestID=91,
                                                DefineID=attitude, ObjectID=child, Period=v.PERIOD_ONCE))
                for name, value, want in zip(("heading", "pitch", "bank"), got, turned):
                    self.assertAlmostEqual(value, want, delta=1e-6, msg=name)

    def test_a_new_object_is_made_attached_where_its_parent_is(self):
        c = self.client
        parent = self.create(96, 51.5, -0.5)
        made = c.call("AttachObjectToSimObject", "AssignedObjectId", RequestID=97, dwObjectID=parent,
                      vecOff1=(50.0, 0.0, 0.0), rotOff1=(0.0, 0.0, 0.0), szContainerTitle="Python trailer",
                      vecOff2=(0.0, 0.0, 0.0), rotOff2=(0.0, 0.0, 0.0))
        self.addCleanup(c.send, "AIRemoveObject", ObjectID=made.object_id, RequestID=97)
        east = 50.0 * FEET / METRES_PER_DEGREE / 0.6225146366376195  # cos(51.5 degrees)
        self.assertPlace(self.read(made.object_id), (51.5, -0.5 + east, 1000.0))

    def test_unknown_objects_and_a_release_from_itself_are_refused(self):
        c = self.client
        parent = self.create(98, 52.0, -1.5)
        zero = (0.0, 0.0, 0.0)
        c.send("AttachSimObjectToSimObject", dwObjectID1=0x7FFFFFF0, vecOff1=zero, rotOff1=zero, dwObjectID2=parent,
               vecOff2=zero, rotOff2=zero)
        c.send("AttachSimObjectToSimObject", dwObjectID1=parent, vecOff1=zero, rotOff1=zero, dwObjectID2=0x7FFFFFF0,
               vecOff2=zero, rotOff2=zero)
        c.send("ReleaseSimObjectFromSimObject", dwObjectID1=parent, dwObjectID2=parent)
        c.send("ReleaseSimObjectFromSimObject", dwObjectID1=0x7FFFFFF0, dwObjectID2=parent)
        c.send("AttachObjectToSimObject", RequestID=99, dwObjectID=0x7FFFFFF0, vecOff1=zero, rotOff1=zero,
               szContainerTitle="Python trailer", vecOff2=zero, rotOff2=zero)
        self.assertEqual([(EXCEPTION_UNRECOGNIZED_ID, index) for index in (1, 4, 2, 1, 1)], self.refusals())


class ObjectEvents(ChannelTest):
    def test_an_object_given_weapon_fire_fires_its_own_hardpoint_and_a_flare_drops_from_it(self):
        c = self.connect()
        made = c.call("AICreateNonATCAircraft", "AssignedObjectId", RequestID=100, szContainerTitle="Traffic",
                      szTailNumber="G-FIRE", InitPos=v.init_position(52.3, -1.2, 3000.0, on_ground=True))
        aircraft = made.object_id
        self.addCleanup(c.send, "AIRemoveObject", ObjectID=aircraft, RequestID=100)
        c.subscribe_to_system_event(101, "WeaponFired")
        c.subscribe_to_system_event(102, "CountermeasureFired")
        c.map_client_event_to_sim_event(103, "WEAPON_FIRE")
        c.map_client_event_to_sim_event(104, "COUNTERMEASURE_FIRE")
        c.send("AttachWeaponToObject", szContainerTitle="Practice Bomb", dwObjectID=aircraft, hardpointIndex=2,
               numOfRounds=1)
        for _ in range(2):  # one round, then none left: the second fires nothing
            c.transmit_client_event(103, 2, object_id=aircraft)
        c.transmit_client_event(104, 0, object_id=aircraft)
        c.sync()
        self.assertEqual([], c.refusals())
        shot = c.wait_for(lambda r: getattr(r, "event_id", None) == 101, WAIT)
        self.assertEqual((shot.text1, shot.word8, shot.word12, shot.word16), ("Practice Bomb", aircraft, 2, 0))
        self.assertAlmostEqual(shot.value20, 52.3, delta=1e-6)  # from where the object stands
        self.assertAlmostEqual(shot.value28, -1.2, delta=1e-6)
        flare = c.wait_for(lambda r: getattr(r, "event_id", None) == 102, WAIT)
        self.assertEqual(flare.word4, aircraft)
        c.sync()
        self.assertEqual([], [r for r in c.replies(seconds=0.3) if getattr(r, "event_id", None) == 101])
