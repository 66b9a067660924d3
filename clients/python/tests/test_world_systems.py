"""An aircraft's systems in the host's world, over TCP: the controls' events (gear, flaps, parking brake, throttle,
autopilot, lights, control surfaces) set them on the object they are sent to, and on no other; the user's aircraft
takes them by object 0 or its own id unless a group masks them; a client's writes of the same variables are taken
within their ranges; an object that is not there refuses the event. An event sent to an object that an external
simulation drives reaches that simulation."""

import uuid

from hosted import WAIT, ChannelTest

import velalink as v

EXCEPTION_ERROR, EXCEPTION_UNRECOGNIZED_ID, EXCEPTION_INVALID_DATA = 1, 3, 20
PRIORITY_GIVEN = 0x10  # TransmitClientEvent: the group id is the priority
USER_ID = 1

SYSTEMS = [("GEAR HANDLE POSITION", "bool"), ("FLAPS HANDLE INDEX", "number"), ("FLAPS HANDLE PERCENT", "percent"),
           ("BRAKE PARKING POSITION", "bool"), ("GENERAL ENG THROTTLE LEVER POSITION:1", "percent"),
           ("AUTOPILOT MASTER", "bool"), ("LIGHT LANDING", "bool"), ("LIGHT STROBE", "bool"),
           ("ELEVATOR POSITION", "number"), ("AILERON POSITION", "number"), ("RUDDER POSITION", "number")]
GEAR, FLAPS, FLAPS_PERCENT, BRAKE, THROTTLE, AUTOPILOT, LANDING, STROBE, ELEVATOR, AILERON, RUDDER = range(11)

# Each event with its data, and what it leaves in the systems (index: value), in this order from the start.
EVENTS = [("GEAR_TOGGLE", 0, {GEAR: 0}), ("GEAR_DOWN", 0, {GEAR: 1}), ("GEAR_UP", 0, {GEAR: 0}),
          ("FLAPS_INCR", 0, {FLAPS: 1, FLAPS_PERCENT: 100.0 / 3}), ("FLAPS_DOWN", 0, {FLAPS: 3, FLAPS_PERCENT: 100}),
          ("FLAPS_INCR", 0, {FLAPS: 3, FLAPS_PERCENT: 100}), ("FLAPS_DECR", 0, {FLAPS: 2, FLAPS_PERCENT: 200.0 / 3}),
          ("FLAPS_UP", 0, {FLAPS: 0, FLAPS_PERCENT: 0}), ("PARKING_BRAKES", 0, {BRAKE: 1}),
          ("PARKING_BRAKE_SET", 0, {BRAKE: 0}), ("THROTTLE_FULL", 0, {THROTTLE: 100}),
          ("THROTTLE_SET", 8192, {THROTTLE: 8192 * 100.0 / 16383}), ("THROTTLE_SET", 40000, {THROTTLE: 100}),
          ("THROTTLE_CUT", 0, {THROTTLE: 0}), ("AP_MASTER", 0, {AUTOPILOT: 1}), ("AUTOPILOT_OFF", 0, {AUTOPILOT: 0}),
          ("LANDING_LIGHTS_TOGGLE", 0, {LANDING: 1}), ("STROBES_TOGGLE", 0, {STROBE: 1}),
          ("ELEVATOR_SET", (-16383) & 0xFFFFFFFF, {ELEVATOR: -1}), ("AILERON_SET", 16383, {AILERON: 1}),
          ("RUDDER_SET", (-40000) & 0xFFFFFFFF, {RUDDER: -1})]


class AircraftSystems(ChannelTest):
    DEFINE = 110

    def setUp(self):
        c = self.client = self.connect()
        for name, units in SYSTEMS:
            c.add_to_data_definition(self.DEFINE, name, units)
        names = sorted({name for name, _, _ in EVENTS})
        self.events = {name: 120 + i for i, name in enumerate(names)}
        for name, event_id in self.events.items():
            c.map_client_event_to_sim_event(event_id, name)

    def read(self, object_id):
        return self.client.values(self.client.call("RequestDataOnSimObject", "ObjectData", RequestID=111,
                                                   DefineID=self.DEFINE, ObjectID=object_id, Period=v.PERIOD_ONCE))

    def refusals(self):
        self.client.sync()
        return [(r.exception, r.index) for r in self.client.refusals()]

    def create(self, request_id, **fields):
        made = self.client.call("AICreateNonATCAircraft", "AssignedObjectId", RequestID=request_id,
                                szContainerTitle="Vela Tourer", **fields)
        self.addCleanup(self.client.send, "AIRemoveObject", ObjectID=made.object_id, RequestID=request_id)
        return made.object_id

    def keep_user_systems(self):
        """The user's systems as they were, written back after the test (the host is shared)."""
        before = self.read(v.USER_OBJECT)
        self.addCleanup(self.client.sync)  # the write below handled before the session closes (which drops the rest)
        self.addCleanup(self.client.set_data_on_sim_object, self.DEFINE, before)
        return before

    def assertSystems(self, got, want):
        for i, (name, _) in enumerate(SYSTEMS):
            self.assertAlmostEqual(got[i], want[i], places=9, msg=name)

    def test_events_sent_to_a_created_aircraft_set_its_systems_and_no_others(self):
        c = self.client
        user = self.keep_user_systems()
        aircraft = self.create(112, szTailNumber="G-SYST", InitPos=v.init_position(52.3, -1.2, 0.0, on_ground=True))
        other = self.create(113, szTailNumber="G-OTHR", InitPos=v.init_position(52.4, -1.3, 0.0, on_ground=True))
        # A created aircraft starts with its gear down and everything else off.
        want = [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
        self.assertSystems(self.read(aircraft), want)
        for name, data, changes in EVENTS:
            with self.subTest(event=name, data=data):
                c.transmit_client_event(self.events[name], data, object_id=aircraft)
                self.assertEqual([], self.refusals())
                for i, value in changes.items():
                    want[i] = value
                self.assertSystems(self.read(aircraft), want)
        self.assertSystems(self.read(other), [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0])
        self.assertSystems(self.read(v.USER_OBJECT), user)

    def test_the_user_aircraft_takes_events_by_object_0_or_its_id_unless_a_group_masks_them(self):
        c = self.client
        self.keep_user_systems()
        aircraft = self.create(114, szTailNumber="G-USER", InitPos=v.init_position(52.3, -1.2, 3000.0))
        untouched = self.read(aircraft)
        c.set_data_on_sim_object(self.DEFINE, [0, 0, 0, 0, 75.0, 0, 0, 0, 0, 0, 0])
        c.transmit_client_event(self.events["GEAR_TOGGLE"], 0, group_id=1, flags=PRIORITY_GIVEN)
        c.transmit_client_event(self.events["FLAPS_DOWN"], 0, object_id=USER_ID)
        c.transmit_client_event(self.events["THROTTLE_FULL"], 0, group_id=1, flags=PRIORITY_GIVEN)
        self.assertEqual([], self.refusals())
        self.assertSystems(self.read(v.USER_OBJECT), [1, 3, 100, 0, 100, 0, 0, 0, 0, 0, 0])
        # A maskable group of this client at the highest priority takes AP_MASTER for itself.
        c.add_client_event_to_notification_group(115, self.events["AP_MASTER"], maskable=True)
        c.set_notification_group_priority(115, 1)
        c.transmit_client_event(self.events["AP_MASTER"], 0, group_id=1, flags=PRIORITY_GIVEN)
        masked = c.wait_for(lambda r: r.name == "Event" and r.group_id == 115)
        self.assertEqual(masked.event_id, self.events["AP_MASTER"])
        self.assertEqual([], self.refusals())
        self.assertSystems(self.read(v.USER_OBJECT), [1, 3, 100, 0, 100, 0, 0, 0, 0, 0, 0])
        self.assertSystems(self.read(aircraft), untouched)

    def test_writes_are_taken_within_range_and_events_to_no_object_are_refused(self):
        c = self.client
        aircraft = self.create(116, szTailNumber="G-WRIT", InitPos=v.init_position(52.3, -1.2, 3000.0))
        c.set_data_on_sim_object(self.DEFINE, [0, 2, 200.0 / 3, 1, 40.0, 1, 1, 0, 0.5, -0.25, 0], object_id=aircraft)
        self.assertEqual([], self.refusals())
        self.assertSystems(self.read(aircraft), [0, 2, 200.0 / 3, 1, 40, 1, 1, 0, 0.5, -0.25, 0])
        for i in (FLAPS, THROTTLE, ELEVATOR, RUDDER):
            c.add_to_data_definition(117 + i, SYSTEMS[i][0], SYSTEMS[i][1])
        for i, value in [(FLAPS, 4), (FLAPS, -1), (THROTTLE, 101.0), (ELEVATOR, 1.5), (RUDDER, float("nan"))]:
            with self.subTest(variable=SYSTEMS[i][0], value=value):
                c.set_data_on_sim_object(117 + i, [value], object_id=aircraft)
                self.assertEqual([(EXCEPTION_INVALID_DATA, 1)], self.refusals())
        self.assertSystems(self.read(aircraft), [0, 2, 200.0 / 3, 1, 40, 1, 1, 0, 0.5, -0.25, 0])
        c.transmit_client_event(self.events["GEAR_TOGGLE"], 0, object_id=0x7FFFFFF0)
        c.transmit_client_event(self.events["GEAR_TOGGLE"], 0, object_id=aircraft, flags=3)
        self.assertEqual([(EXCEPTION_UNRECOGNIZED_ID, 1), (EXCEPTION_ERROR, 5)], self.refusals())


class ExternalSimulationEvents(ChannelTest):
    SIM = uuid.UUID("1e2e5100-0a11-4b00-9057-505953000010")
    EVENT_CALLBACK = 0x10

    def test_an_event_sent_to_a_vehicle_reaches_its_simulation_and_no_other_object_s(self):
        c = self.connect()
        c.send("SetSynchronousTimeout", fTimeSeconds=30.0)
        c.send("RegisterExternalSim", guidExternalSimID=self.SIM, CallbackMask=self.EVENT_CALLBACK,
               DefineID=0xFFFFFFFF)
        self.addCleanup(c.send, "UnregisterExternalSim", guidExternalSimID=self.SIM)
        vehicle = c.call("AICreateObjectWithExternalSim", "AssignedObjectId", szContainerTitle="Vela Trainer",
                         InitPos=v.init_position(52.4, -1.6, 3000.0), RequestID=140, guidExternalSimID=self.SIM,
                         szExternalSimParams="", dwExternalSimVarCount=0).object_id
        self.addCleanup(c.send, "AIRemoveObject", ObjectID=vehicle, RequestID=140)
        plain = c.call("AICreateNonATCAircraft", "AssignedObjectId", RequestID=141, szContainerTitle="Vela Tourer",
                       szTailNumber="G-PLAN", InitPos=v.init_position(52.3, -1.2, 3000.0)).object_id
        self.addCleanup(c.send, "AIRemoveObject", ObjectID=plain, RequestID=141)
        c.map_client_event_to_sim_event(142, "GEAR_TOGGLE")
        c.map_client_event_to_sim_event(143, "python.vehicle.winch")  # a custom event: only a simulation knows it
        for event_id, data in [(142, 7), (143, 0xFFFFFFFF)]:
            with self.subTest(event_id=event_id):
                c.transmit_client_event(event_id, 5, object_id=plain)
                c.transmit_client_event(event_id, data, object_id=vehicle)
                heard = c.wait_for(lambda r: r.name == "ExternalSimEvent", WAIT)
                c.send("SynchronousUnblock")
                self.assertEqual((heard.sim, heard.object_id, heard.event_id, heard.data),
                                 (self.SIM, vehicle, event_id, data))
                c.sync()
                self.assertEqual([], c.refusals())
                self.assertEqual([], [r for r in c.replies(seconds=0.3) if r.name == "ExternalSimEvent"])
