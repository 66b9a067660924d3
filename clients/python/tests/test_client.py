"""The Python client against the host over TCP (IPv4 and IPv6): each family of requests, its replies and refusals."""

import math
import socket
import struct
import time
import unittest

from hosted import WAIT, ChannelTest, per_channel, port

import velalink as v


class NoHost(unittest.TestCase):
    def test_a_port_nobody_serves_raises_connect_refused_naming_address_and_port(self):
        for address, family in (("127.0.0.1", socket.AF_INET), ("::1", socket.AF_INET6)):
            with self.subTest(address):
                with socket.socket(family) as free:  # a port that was free a moment ago: nothing listens there
                    free.bind((address, 0))
                    unused = free.getsockname()[1]
                with self.assertRaises(v.ConnectRefused) as raised:
                    v.Client(port=unused, address=address, timeout=WAIT)
                for kind in (v.ConnectFailed, v.VelaLinkError, ConnectionRefusedError):
                    self.assertIsInstance(raised.exception, kind)
                self.assertEqual((raised.exception.address, raised.exception.port), (address, unused))
                self.assertIn("cannot connect to %s port %d: connection refused" % (address, unused),
                              str(raised.exception))


@per_channel
class Session(ChannelTest):
    def test_open_gives_the_servers_name_versions_and_a_generation(self):
        client = self.connect()
        self.assertEqual(client.server_name, "Kestrom\u00ae Velatrix\u00ae v3")
        self.assertEqual(client.application_version, (3, 0, 3, 0))
        self.assertEqual(client.interface_version, (3, 0, 0, 0))
        self.assertNotEqual(client.generation, 0)
        echo = client.call("Test", "TestEcho", type=77)
        self.assertEqual(echo.type, 77)
        self.assertLessEqual(echo.received, echo.answered)

    def test_an_open_of_a_version_the_server_does_not_take_is_refused_with_exception_5_then_quit(self):
        with self.assertRaises(v.OpenRefused) as refused:
            self.connect(client_version=(2, 5, 0, 0))
        self.assertEqual(refused.exception.exception.exception, 5)
        self.assertEqual(refused.exception.exception.index, 0)
        self.assertIn("quit", str(refused.exception))

    def test_a_malformed_open_is_refused_naming_byte_16_and_a_later_open_is_served(self):
        client = self.connect(open=False)
        bad = bytearray(v.build_open(41, "x"))
        struct.pack_into("<I", bad, 272, 7)  # the reserved word must be 0
        client.send_raw(bad, "Open")
        refused = client.wait_for("Exception", WAIT)
        self.assertEqual((refused.exception, refused.send_id, refused.index), (2, 41, 16))
        client.open("second try")
        self.assertEqual(client.server_name, "Kestrom\u00ae Velatrix\u00ae v3")

    def test_requests_before_open_get_nothing(self):
        client = self.connect(open=False)
        client.send("Test", type=3)
        client.open()
        client.sync()
        self.assertIsNone(client.receive(0.2))


@per_channel
class Inactive(ChannelTest):
    def test_a_connection_that_sends_nothing_is_closed_after_more_than_3_seconds(self):
        talking = self.connect()  # it sent its Open, then stays as silent as the other
        silent = socket.create_connection((self.address, port(self.family)), timeout=WAIT * 2)
        self.addCleanup(silent.close)
        started = time.monotonic()
        self.assertEqual(silent.recv(16), b"")  # closed by the server
        self.assertGreater(time.monotonic() - started, 3.0)
        talking.sync()  # still served


@per_channel
class Refusals(ChannelTest):
    def test_a_refused_request_names_its_send_id_request_and_field(self):
        client = self.connect()
        send_id = client.request_data_on_sim_object(1, 99)  # define id 99 was never defined
        refused = client.wait_for("Exception", WAIT)
        self.assertEqual((refused.exception_name, refused.index, refused.send_id), ("UNRECOGNIZED_ID", 2, send_id))
        self.assertEqual(refused.request, "RequestDataOnSimObject")
        with self.assertRaises(v.RequestRefused) as raised:
            client.call("RequestDataOnSimObject", "ObjectData", RequestID=2, DefineID=98, Period=v.PERIOD_ONCE)
        self.assertIn("RequestDataOnSimObject", str(raised.exception))

    def test_a_wrong_size_is_refused_with_index_0_and_an_unknown_request_gets_nothing(self):
        client = self.connect()
        short = v.build_request("Test", 500, type=1)[:-4] + b""
        short = struct.pack("<I", 16) + short[4:]  # a Test of 16 bytes where 20 are wanted
        client.send_raw(short, "Test")
        refused = client.wait_for("Exception", WAIT)
        self.assertEqual((refused.exception, refused.send_id, refused.index), (2, 500, 0))
        unknown = struct.pack("<IIII", 16, v.PROTOCOL_VERSION, 0xF00000B9, 501)
        client.send_raw(unknown)
        wrong_version = struct.pack("<IIIII", 20, 4, 0xF0000003, 502, 1)
        client.send_raw(wrong_version)
        client.sync()
        refused = client.refusals()
        self.assertEqual([(r.exception, r.send_id, r.index) for r in refused], [(5, 502, 0)])
        self.assertIsNone(client.receive(0.2))

    def test_a_string_field_without_its_nul_is_refused_naming_the_field(self):
        client = self.connect()
        message = bytearray(v.build_request("SubscribeToSystemEvent", 600, EventID=1, SystemEventName="1sec"))
        message[20:276] = b"x" * 256
        client.send_raw(message, "SubscribeToSystemEvent")
        refused = client.wait_for("Exception", WAIT)
        self.assertEqual((refused.exception, refused.index), (2, 2))

    def test_a_definition_or_write_the_datum_cannot_take_is_refused_naming_its_field(self):
        client = self.connect()
        other = self.connect()
        theirs = other.call("AICreateSimulatedObject", "AssignedObjectId", szContainerTitle="Python test object",
                            InitPos=v.init_position(52.4, -1.5, 500.0), RequestID=70).object_id
        client.add_to_data_definition(71, "TITLE", "", v.DATUM_FLOAT64)
        client.add_to_data_definition(72, "PLANE ALTITUDE", "feet", v.DATUM_STRING32)
        cases = [  # what the client did wrong, the request, the exception and the field it names
            ("a datum type 0", lambda: client.add_to_data_definition(73, "PLANE ALTITUDE", "feet", 0), 27, 4),
            ("a datum type 20", lambda: client.add_to_data_definition(73, "PLANE ALTITUDE", "feet", 20), 27, 4),
            ("a variable index above 1000",
             lambda: client.add_to_data_definition(73, "GENERAL ENG RPM:1001", "number"), 7, 2),
            ("a number written to a text", lambda: client.set_data_on_sim_object(71, [1.0]), 20, 1),
            ("a text written to a number", lambda: client.set_data_on_sim_object(72, ["high"]), 20, 1),
            ("a number written to a created object's title",
             lambda: client.set_data_on_sim_object(71, [1.0], object_id=theirs), 20, 1),
            ("another client's object removed", lambda: client.send("AIRemoveObject", ObjectID=theirs), 25, 1),
            ("the user aircraft removed", lambda: client.send("AIRemoveObject", ObjectID=1), 25, 1),
            ("the user aircraft clamped", lambda: client.send("AISetGroundClamp", ObjectID=1, bGroundClamp=1), 25, 1),
            ("an object that is not there", lambda: client.request_data_on_sim_object(74, 72, object_id=4242), 3, 3),
        ]
        for what, send, code, index in cases:
            with self.subTest(what):
                send_id = send()
                client.sync()
                self.assertEqual([(r.exception, r.index, r.send_id) for r in client.refusals()],
                                 [(code, index, send_id)])
        client.add_to_data_definition(75, "TITLE", "", v.DATUM_STRING32)
        client.add_to_data_definition(75, "TITLE", "", v.DATUM_FLOAT64)
        for object_id, title in ((v.USER_OBJECT, "Vela Trainer"), (theirs, "Python test object")):
            data = client.call("RequestDataOnSimObject", "ObjectData", RequestID=76, DefineID=75, ObjectID=object_id,
                               Period=v.PERIOD_ONCE)
            self.assertEqual(client.values(data), [title, 0.0])  # the refused number was not kept


@per_channel
class DataRequests(ChannelTest):
    def define(self, client, define_id=1, tagged_ids=False):
        client.add_to_data_definition(define_id, "PLANE ALTITUDE", "feet", v.DATUM_FLOAT64,
                                      datum_id=10 if tagged_ids else v.NO_DATUM_ID)
        client.add_to_data_definition(define_id, "PLANE LATITUDE", "degrees", v.DATUM_FLOAT64,
                                      datum_id=11 if tagged_ids else v.NO_DATUM_ID)
        client.add_to_data_definition(define_id, "PLANE ALTITUDE", "feet", v.DATUM_INT32,
                                      datum_id=12 if tagged_ids else v.NO_DATUM_ID)

    def test_once_answers_the_user_aircraft_with_every_datum(self):
        client = self.connect()
        self.define(client)
        reply = client.call("RequestDataOnSimObject", "ObjectData", RequestID=5, DefineID=1, Period=v.PERIOD_ONCE)
        self.assertEqual((reply.request_id, reply.define_id, reply.datum_count), (5, 1, 3))
        self.assertNotEqual(reply.object_id, 0)  # the user's object by its own id
        altitude, latitude, whole = client.values(reply)
        self.assertGreater(altitude, 0)
        self.assertTrue(-90 <= latitude <= 90)
        self.assertEqual(whole, int(altitude))

    def test_a_refused_datum_is_not_decoded_by_values(self):
        client = self.connect()
        refused = [("PLANE LATITUDE", "furlongs", v.DATUM_FLOAT64, v.NO_DATUM_ID),  # unknown units
                   ("PLANE LATITUDE", "degrees", 0, v.NO_DATUM_ID),  # no datum type
                   ("GENERAL ENG RPM:1001", "number", v.DATUM_INT32, v.NO_DATUM_ID),  # an index above 1000
                   ("PLANE LATITUDE", "degrees", v.DATUM_INT32, 1)]  # a DatumID the definition holds
        for define_id, (name, units, datum_type, datum_id) in enumerate(refused, 20):
            with self.subTest(refused=(name, units, datum_type, datum_id)):
                client.add_to_data_definition(define_id, "PLANE ALTITUDE", "feet", v.DATUM_INT32, datum_id=1)
                client.add_to_data_definition(define_id, name, units, datum_type, datum_id=datum_id)
                client.add_to_data_definition(define_id, "TITLE", "", v.DATUM_STRING32, datum_id=2)
                reply = client.call("RequestDataOnSimObject", "ObjectData", RequestID=define_id, DefineID=define_id,
                                    Period=v.PERIOD_ONCE)
                self.assertEqual(len(client.refusals()), 1)
                altitude, title = client.values(reply)
                self.assertGreater(altitude, 0)
                self.assertEqual(title, "Vela Trainer")
        client.map_client_data_name_to_id("velalink.python.refused.%d" % self.family, 9)
        client.create_client_data(9, 16)
        client.add_to_client_data_definition(9, 0, 0)  # a piece of no size
        client.add_to_client_data_definition(9, 4, -3)
        client.set_client_data(9, 9, struct.pack("<i", 77))
        data = client.call("RequestClientData", "ClientData", ClientDataID=9, RequestID=30, DefineID=9,
                           Period=v.PERIOD_ONCE)
        self.assertEqual([(r.exception, r.index) for r in client.refusals()], [(19, 3)])
        self.assertEqual(client.client_data_values(data), [77])

    def test_a_later_exception_11_naming_an_add_leaves_the_datum_the_server_took(self):
        client = self.connect()
        full = 40  # 256 texts of 256 bytes: the 65536 bytes a definition's answer may take
        for _ in range(256):
            client.add_to_data_definition(full, "TITLE", "", v.DATUM_STRING256)
        client.add_to_data_definition(full, "PLANE ALTITUDE", "feet", v.DATUM_INT32)  # past them: refused with 11
        client.sync()
        self.assertEqual([(r.exception, r.index) for r in client.refusals()], [(11, v.NO_PARAMETER)])
        self.assertEqual(len(client.definitions[full]), 256)
        # More changed-only requests of it than the session's 4 MiB of last answers hold: at every frame those
        # past them are refused with 11, which names the last message the server handled.
        for request_id in range(100, 170):
            client.request_data_on_sim_object(request_id, full, period=v.PERIOD_VISUAL_FRAME,
                                              flags=v.FLAG_CHANGED)
        self.assertEqual(client.values(client.wait_for("ObjectData", WAIT)), ["Vela Trainer"] * 256)
        client.wait_for(lambda r: r.name == "Exception" and r.exception == 11, WAIT)
        client.sync()
        add = client.add_to_data_definition(41, "PLANE ALTITUDE", "feet", v.DATUM_INT32)  # taken by the server
        late = client.wait_for(lambda r: r.name == "Exception" and r.send_id == add, WAIT)
        self.assertEqual((late.exception, late.index), (11, v.NO_PARAMETER))
        for request_id in range(100, 170):
            client.request_data_on_sim_object(request_id, full, period=v.PERIOD_NEVER)
        reply = client.call("RequestDataOnSimObject", "ObjectData", RequestID=200, DefineID=41, Period=v.PERIOD_ONCE)
        self.assertEqual(reply.datum_count, 1)
        altitude, = client.values(reply)
        self.assertGreater(altitude, 0)

    def test_every_second_with_a_limit_answers_that_many_times_with_changing_values(self):
        client = self.connect()
        self.define(client)
        client.request_data_on_sim_object(6, 1, period=v.PERIOD_SECOND, limit=3)
        answers = [client.values(client.wait_for("ObjectData", WAIT))[0] for _ in range(3)]
        self.assertNotEqual(answers[0], answers[-1])  # the stand-in aircraft climbs
        # Two more seconds pass (the "1sec" event twice): a fourth answer would have come by then.
        client.subscribe_to_system_event(70, "1sec")
        for _ in range(2):
            client.wait_for(lambda r: r.name == "Event" and r.event_id == 70, WAIT)
        client.sync()
        self.assertFalse([r for r in client.replies(seconds=0.1) if r.name == "ObjectData"])

    def test_every_simulation_frame_answers_as_the_simulation_runs(self):
        client = self.connect()
        self.define(client)
        client.request_data_on_sim_object(8, 1, period=v.PERIOD_SIM_FRAME, limit=5)
        answers = [client.wait_for(lambda r: r.name == "ObjectData" and r.request_id == 8, WAIT) for _ in range(5)]
        altitudes = [client.values(a)[0] for a in answers]
        self.assertLess(altitudes[0], altitudes[-1])  # frames of a climbing aircraft

    def test_period_never_stops_a_request_and_stopping_an_unknown_one_is_refused(self):
        client = self.connect()
        self.define(client)
        client.request_data_on_sim_object(7, 1, period=v.PERIOD_VISUAL_FRAME)
        client.wait_for("ObjectData", WAIT)
        client.request_data_on_sim_object(7, 1, period=v.PERIOD_NEVER)
        client.sync()
        while client.receive(0):
            pass
        time.sleep(0.3)  # frames go on: a live request would answer many times meanwhile
        client.sync()
        self.assertFalse([r for r in client.replies(seconds=0.1) if r.name == "ObjectData"])
        with self.assertRaises(v.RequestRefused) as refused:
            client.call("RequestDataOnSimObject", "ObjectData", RequestID=8, DefineID=1, Period=v.PERIOD_NEVER)
        self.assertEqual(refused.exception.reply.exception_name, "ERROR")
        with self.assertRaises(v.RequestRefused) as refused:
            client.call("RequestDataOnSimObject", "ObjectData", RequestID=9, DefineID=1, Period=9)
        self.assertEqual((refused.exception.reply.exception_name, refused.exception.reply.index), ("INVALID_ENUM", 4))

    def test_the_tagged_form_names_each_datum_and_changed_only_sends_what_changed(self):
        client = self.connect()
        self.define(client, tagged_ids=True)
        reply = client.call("RequestDataOnSimObject", "ObjectData", RequestID=10, DefineID=1,
                            Period=v.PERIOD_ONCE, Flags=v.FLAG_TAGGED)
        values = client.values(reply)
        self.assertEqual(sorted(values), [10, 11, 12])
        client.request_data_on_sim_object(11, 1, period=v.PERIOD_SECOND, flags=v.FLAG_TAGGED | v.FLAG_CHANGED)
        answers = [client.values(client.wait_for("ObjectData", WAIT)) for _ in range(3)]
        self.assertEqual(sorted(answers[0]), [10, 11, 12])  # the first answer holds everything
        for later in answers[1:]:
            self.assertIn(10, later)  # the altitude changes every second
            self.assertLessEqual(len(later), 3)

    def test_by_type_answers_with_reply_9_and_set_data_checks_its_size(self):
        client = self.connect()
        self.define(client)
        reply = client.call("RequestDataOnSimObjectType", "ObjectDataByType", RequestID=12, DefineID=1,
                            dwRadiusMeters=0, type=v.OBJECT_KIND_USER)
        self.assertEqual((reply.entry_number, reply.out_of), (1, 1))
        self.assertEqual(len(client.values(reply)), 3)
        send_id = client.set_data_on_sim_object(1, b"\0" * 7)  # the definition takes 20 bytes
        refused = client.wait_for("Exception", WAIT)
        self.assertEqual((refused.exception_name, refused.index, refused.send_id), ("INVALID_DATA_SIZE", 5, send_id))

    def test_set_data_writes_the_user_aircraft(self):
        client = self.connect()
        client.add_to_data_definition(2, "PLANE HEADING DEGREES TRUE", "degrees")
        client.set_data_on_sim_object(2, [123.0])
        reply = client.call("RequestDataOnSimObject", "ObjectData", RequestID=13, DefineID=2, Period=v.PERIOD_ONCE)
        self.assertEqual(client.refusals(), [])
        self.assertIsInstance(client.values(reply)[0], float)


@per_channel
class Events(ChannelTest):
    def test_a_client_event_comes_back_through_its_notification_group(self):
        client = self.connect()
        client.map_client_event_to_sim_event(40, "velalink.python.test")
        client.add_client_event_to_notification_group(5, 40)
        client.set_notification_group_priority(5, 1)
        client.transmit_client_event(40, 1234, group_id=1, flags=0x10)
        event = client.wait_for("Event", WAIT)
        self.assertEqual((event.group_id, event.event_id, event.data), (5, 40, 1234))
        # Events that came while the client waited for another answer are kept: replies(0) takes them.
        client.transmit_client_event(40, 5678, group_id=1, flags=0x10)
        client.sync()
        self.assertEqual([(r.name, r.data) for r in client.replies(seconds=0)], [("Event", 5678)])
        self.assertEqual(list(client.replies(seconds=0)), [])

    def test_the_dispatch_loop_calls_handlers_and_raises_for_an_exception_without_one(self):
        client = self.connect()
        client.subscribe_to_system_event(30, "1sec")
        heard = []
        last = client.dispatch({"Event": lambda r: heard.append(r.event_id) or len(heard) == 2}, seconds=WAIT)
        self.assertEqual((heard, last.event_id), ([30, 30], 30))
        client.request_data_on_sim_object(1, 77)  # never defined
        with self.assertRaises(v.RequestRefused) as refused:
            client.dispatch({"Event": lambda r: None}, seconds=WAIT)
        self.assertEqual(refused.exception.reply.request, "RequestDataOnSimObject")
        # No handler ends it: the loop returns None when its time is up.
        self.assertIsNone(client.dispatch({"Event": lambda r: False}, seconds=1.5))

    def test_an_unknown_simulator_event_and_a_duplicate_id_are_refused(self):
        client = self.connect()
        with self.assertRaises(v.RequestRefused) as refused:
            client.map_client_event_to_sim_event(1, "NO SUCH EVENT")
            client.sync()
            raise v.RequestRefused(client.refusals()[0])
        self.assertEqual((refused.exception.reply.exception_name, refused.exception.reply.index),
                         ("NAME_UNRECOGNIZED", 2))
        client.map_client_event_to_sim_event(2, "velalink.python.twice")
        client.map_client_event_to_sim_event(2, "velalink.python.twice")
        client.sync()
        self.assertEqual([(r.exception_name, r.index) for r in client.refusals()], [("EVENT_ID_DUPLICATE", 1)])
        # An add of an unbound event is refused, yet its group is made: one of the 20, its priority settable.
        client.add_client_event_to_notification_group(30, 99)
        client.set_notification_group_priority(30, 1)
        for group_id in range(31, 51):
            client.add_client_event_to_notification_group(group_id, 2)
        client.sync()
        self.assertEqual([(r.exception, r.index) for r in client.refusals()], [(3, 2), (6, v.NO_PARAMETER), (3, 1)])

    def test_system_events_and_states(self):
        client = self.connect()
        client.subscribe_to_system_event(7, "1sec")
        event = client.wait_for(lambda r: r.name == "Event" and r.event_id == 7, WAIT)
        self.assertEqual(event.group_id, v.NO_GROUP)
        client.subscribe_to_system_event(8, "frame", flags=0)  # names are matched without regard to case
        frame = client.wait_for("EventFrame", WAIT)
        self.assertEqual((frame.event_id, frame.group_id), (8, v.NO_GROUP))
        client.send("UnsubscribeFromSystemEvent", EventID=8)
        client.send("SetSystemEventState", EventID=7, dwState=0)
        client.subscribe_to_system_event(9, "No such event")
        client.sync()
        self.assertEqual([(r.exception_name, r.index) for r in client.refusals()], [("NAME_UNRECOGNIZED", 2)])
        while client.receive(0):
            pass
        time.sleep(1.5)  # the 1sec event is off and Frame unsubscribed: nothing comes
        client.sync()
        self.assertFalse([r for r in client.replies(seconds=0.1) if r.name in ("Event", "EventFrame")])
        state = client.call("RequestSystemState", "SystemState", RequestID=3, szState="Sim")
        self.assertEqual(state.integer, 1)
        with self.assertRaises(v.RequestRefused):
            client.call("RequestSystemState", "SystemState", RequestID=4, szState="No such state")

    def test_a_text_is_answered_displayed_and_a_second_one_queued(self):
        client = self.connect()
        client.text(0, 5.0, 50, "first")
        client.text(0, 5.0, 51, "second")
        shown = client.wait_for(lambda r: r.name == "Event" and r.event_id == 50, WAIT)
        queued = client.wait_for(lambda r: r.name == "Event" and r.event_id == 51, WAIT)
        self.assertEqual((shown.data, queued.data, queued.group_id), (0x10000, 0x10001, 1))
        client.text(0, 0.0, 51, "")  # an empty text removes the queued one
        removed = client.wait_for(lambda r: r.name == "Event" and r.event_id == 51, WAIT)
        self.assertEqual(removed.data, 0x10002)


@per_channel
class ClientData(ChannelTest):
    def test_two_clients_share_an_area_and_the_reader_hears_each_write(self):
        writer, reader = self.connect(), self.connect()
        name = "velalink.python.%d" % self.family
        writer.map_client_data_name_to_id(name, 1)
        writer.create_client_data(1, 16)
        writer.add_to_client_data_definition(1, 0, 8)
        writer.sync()
        reader.map_client_data_name_to_id(name, 5)
        reader.add_to_client_data_definition(3, 4, -3)  # an int32 at offset 4
        reader.request_client_data(5, 77, 3, period=v.PERIOD_ON_SET)
        reader.sync()
        writer.set_client_data(1, 1, struct.pack("<ii", 0, 4242))
        data = reader.wait_for("ClientData", WAIT)
        self.assertEqual((data.request_id, data.object_id, data.define_id, data.datum_count), (77, 0, 3, 1))
        self.assertEqual(reader.client_data_values(data), [4242])
        writer.create_client_data(1, 16)
        writer.create_client_data(1, 8193)  # areas are 1 to 8192 bytes
        writer.create_client_data(2, 16)  # no name mapped to id 2
        writer.sync()
        self.assertEqual([(r.exception_name, r.index) for r in writer.refusals()],
                         [("ALREADY_CREATED", 1), ("INVALID_DATA_SIZE", 2), ("UNRECOGNIZED_ID", 1)])


@per_channel
class Objects(ChannelTest):
    def test_a_created_object_gets_its_id_is_announced_and_removed(self):
        client = self.connect()
        client.subscribe_to_system_event(20, "ObjectAdded")
        client.subscribe_to_system_event(21, "ObjectRemoved")
        created = client.call("AICreateSimulatedObject", "AssignedObjectId", szContainerTitle="Python test object",
                              InitPos=v.init_position(47.5, -122.3, 500.0, heading=90.0), RequestID=31)
        self.assertEqual(created.request_id, 31)
        added = client.wait_for("ObjectAddedRemoved", WAIT)
        self.assertEqual((added.event_id, added.object_id), (20, created.object_id))
        client.add_to_data_definition(4, "PLANE LATITUDE", "degrees")
        data = client.call("RequestDataOnSimObject", "ObjectData", RequestID=32, DefineID=4,
                           ObjectID=created.object_id, Period=v.PERIOD_ONCE)
        self.assertEqual(data.object_id, created.object_id)
        client.send("AIRemoveObject", ObjectID=created.object_id, RequestID=33)
        removed = client.wait_for("ObjectAddedRemoved", WAIT)
        self.assertEqual((removed.event_id, removed.object_id), (21, created.object_id))

    def test_a_created_object_reports_the_position_it_was_created_at(self):
        client = self.connect()
        datums = [("PLANE LATITUDE", "degrees"), ("PLANE LONGITUDE", "radians"), ("PLANE ALTITUDE", "meters"),
                  ("PLANE HEADING DEGREES TRUE", "degrees"), ("AIRSPEED TRUE", "miles per hour"),
                  ("AIRSPEED INDICATED", "miles per hour")]
        for name, units in datums:
            client.add_to_data_definition(5, name, units)
        position = v.init_position(47.25, -122.5, 1000.0, heading=90.0, airspeed=120)
        for request_id, (name, fields) in enumerate([
                ("AICreateSimulatedObject", {}),
                ("AICreateNonATCAircraft", {"szTailNumber": "N123"})], 40):
            with self.subTest(name):
                created = client.call(name, "AssignedObjectId", szContainerTitle="Python test object",
                                      InitPos=position, RequestID=request_id, **fields)
                data = client.call("RequestDataOnSimObject", "ObjectData", RequestID=request_id + 10, DefineID=5,
                                   ObjectID=created.object_id, Period=v.PERIOD_ONCE)
                latitude, longitude, altitude, heading, true_speed, indicated = client.values(data)
                self.assertAlmostEqual(latitude, 47.25, places=6)
                if name == "AICreateNonATCAircraft":  # it flies east: 53.6 m/s, 8e-6 radians of longitude a second
                    self.assertTrue(math.radians(-122.5) - 1e-9 <= longitude <= math.radians(-122.5) + 8e-5,
                                    longitude)
                else:
                    self.assertAlmostEqual(longitude, math.radians(-122.5), places=8)
                self.assertAlmostEqual(altitude, 304.8, places=3)
                # In flight it follows a great circle, which, leaving eastward, turns south of east as it goes.
                self.assertAlmostEqual(heading, 90.0, delta=1e-5 if name == "AICreateSimulatedObject" else 0.01)
                self.assertEqual((true_speed, indicated), (120.0, 120.0))
                client.send("AIRemoveObject", ObjectID=created.object_id, RequestID=request_id + 20)


@per_channel
class WeatherAndFacilities(ChannelTest):
    def test_a_station_of_the_client_reports_the_observation_it_was_given(self):
        client = self.connect()
        icao = "PY%d" % self.family
        client.send("WeatherCreateStation", RequestID=1, szICAO=icao, szName="Python test", lat=10.0, lon=20.0,
                    alt=100.0)
        metar = "%s 181200Z 27010KT 9999 FEW030 15/10 Q1013" % icao
        client.send("WeatherSetObservation", Seconds=0, szMETAR=metar)
        observed = client.call("WeatherRequestObservationAtStation", "WeatherObservation", RequestID=2, szICAO=icao)
        self.assertEqual((observed.request_id, observed.metar), (2, metar))
        with self.assertRaises(v.RequestRefused) as refused:
            client.call("WeatherRequestObservationAtStation", "WeatherObservation", RequestID=3, szICAO="QQQQ")
        self.assertEqual(refused.exception.reply.exception_name, "NO_OBSERVATION")
        clouds = client.call("WeatherRequestCloudState", "CloudState", RequestID=4, minLat=9, minLon=19, maxLat=11,
                             maxLon=21, maxAlt=10000)
        self.assertEqual((clouds.array_size, len(clouds.grid)), (4096, 4096))

    def test_facility_lists_answer_in_parts_and_refuse_an_unknown_kind(self):
        client = self.connect()
        airports = client.call("RequestFacilitiesList", "AirportList", type=v.FACILITY_AIRPORT, RequestID=8)
        self.assertEqual(airports.request_id, 8)
        self.assertEqual(len(airports.entries), airports.count)
        self.assertEqual(airports.size, 28 + (airports.count + 1) * 33)
        with self.assertRaises(v.RequestRefused) as refused:
            client.call("RequestFacilitiesList", "AirportList", type=9, RequestID=9)
        self.assertEqual((refused.exception.reply.exception_name, refused.exception.reply.index), ("INVALID_ENUM", 1))
        client.send("SubscribeToFacilities", type=v.FACILITY_VOR, RequestID=10)
        client.send("SubscribeToFacilities", type=v.FACILITY_VOR, RequestID=11)
        client.send("UnsubscribeToFacilities", type=v.FACILITY_VOR)
        client.send("UnsubscribeToFacilities", type=v.FACILITY_VOR)
        client.sync()
        self.assertEqual([r.exception_name for r in client.refusals()], ["ALREADY_SUBSCRIBED", "ERROR"])


class EveryRequestByName(unittest.TestCase):
    def test_every_request_of_the_table_builds_to_its_size(self):
        for name, (request_id, size, fields) in v.REQUESTS.items():
            variable = {f[0]: b"\0" for f in fields if f[2] == "data"}
            message = v.build_request(name, 1, **variable)
            low, high = (size, size) if isinstance(size, int) else size
            self.assertTrue(low <= len(message) <= high, name)
            self.assertEqual(struct.unpack_from("<III", message, 0), (len(message), 21, request_id), name)

    def test_a_snake_case_method_sends_any_request(self):
        client = v.Client(port(4), timeout=WAIT)
        self.addCleanup(client.close)
        client.request_version(RequestID=61)
        version = client.wait_for("Version", WAIT)
        self.assertEqual((version.request_id, version.application_major), (61, 3))
        with self.assertRaises(ValueError):
            client.request_version(NoSuchField=1)


if __name__ == "__main__":
    unittest.main()
