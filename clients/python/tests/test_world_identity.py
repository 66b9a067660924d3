"""What an object says it is, over TCP: the identity texts of the user aircraft and of each kind of object a client
creates (TITLE, ATC ID, ATC FLIGHT NUMBER, ATC TYPE, ATC MODEL), which of them a client may write, and the input
definitions an input group takes from a client and the ones it refuses."""

from hosted import ChannelTest, plan_file

import velalink as v

EGBB = (52.453899, -1.748030)  # Birmingham, an airport of the host's facilities
EGBE = (52.369701, -1.479720)  # Coventry
NAMES = ("TITLE", "ATC ID", "ATC FLIGHT NUMBER", "ATC TYPE", "ATC MODEL")
EXCEPTION_ERROR, EXCEPTION_DATA_ERROR = 1, 20
NO_INDEX = 0xFFFFFFFF


class Identity(ChannelTest):
    TEXTS, ATC_ID, TITLE = 70, 71, 72

    def setUp(self):
        c = self.client = self.connect()
        for name in NAMES:
            c.add_to_data_definition(self.TEXTS, name, "", v.DATUM_STRING32)
        c.add_to_data_definition(self.ATC_ID, "ATC ID", "", v.DATUM_STRING32)
        c.add_to_data_definition(self.TITLE, "TITLE", "", v.DATUM_STRING32)

    def read(self, object_id, define_id):
        return self.client.values(self.client.call("RequestDataOnSimObject", "ObjectData", RequestID=80,
                                                   DefineID=define_id, ObjectID=object_id, Period=v.PERIOD_ONCE))

    def create(self, request, request_id, **fields):
        made = self.client.call(request, "AssignedObjectId", RequestID=request_id, **fields)
        self.addCleanup(self.client.send, "AIRemoveObject", ObjectID=made.object_id, RequestID=request_id)
        return made.object_id

    def refusals(self):
        self.client.sync()
        return [(r.exception, r.index) for r in self.client.refusals()]

    def test_each_object_reads_its_own_identity(self):
        plan = plan_file(self, [(*EGBB, 3000), (*EGBE, 3000)], "identity")
        cases = [
            ("AICreateNonATCAircraft", dict(szContainerTitle="Vela Tourer", szTailNumber="G-NONA",
                                            InitPos=v.init_position(52.3, -1.2, 3000.0, airspeed=120)),
             ["Vela Tourer", "G-NONA", "", "VELA", "VT4"]),
            ("AICreateParkedATCAircraft", dict(szContainerTitle="Airliner", szTailNumber="G-PARK",
                                               szAirportID="EGBB"),
             ["Airliner", "G-PARK", "", "", ""]),  # a title the module does not hold: no ATC type or model
            ("AICreateEnrouteATCAircraft", dict(szContainerTitle="Vela Twin", szTailNumber="G-ENRT",
                                                iFlightNumber=4711, szFlightPlanPath=plan,
                                                dFlightPlanPosition=0.0, bTouchAndGo=0),
             ["Vela Twin", "G-ENRT", "4711", "VELA", "VT2"]),
            ("AICreateSimulatedObject", dict(szContainerTitle="Windsock", InitPos=v.init_position(52.3, -1.2, 0.0)),
             ["Windsock", "", "", "", ""]),
        ]
        made = []
        for request_id, (request, fields, expected) in enumerate(cases, 90):
            with self.subTest(request):
                object_id = self.create(request, request_id, **fields)
                made.append(object_id)
                self.assertEqual(self.read(object_id, self.TEXTS), expected)
        # The user's aircraft keeps its own: creating others changes nothing of it.
        self.assertEqual(self.read(v.USER_OBJECT, self.TEXTS), ["Vela Trainer", "N123VL", "", "VELA", "VT1"])
        self.assertEqual([], self.refusals())

    def test_the_atc_id_takes_a_tail_number_and_the_container_texts_refuse_writes(self):
        c = self.client
        aircraft = self.create("AICreateNonATCAircraft", 95, szContainerTitle="Vela Tourer", szTailNumber="G-OLD",
                               InitPos=v.init_position(52.3, -1.2, 3000.0))
        c.set_data_on_sim_object(self.ATC_ID, ["G-NEW"], object_id=aircraft)
        self.assertEqual([], self.refusals())
        self.assertEqual(self.read(aircraft, self.ATC_ID), ["G-NEW"])
        # Refused, and the text stays: a tail number longer than its 11 characters, any title.
        c.set_data_on_sim_object(self.ATC_ID, ["G-TOOLONGTAIL"], object_id=aircraft)
        c.set_data_on_sim_object(self.TITLE, ["Vela Twin"], object_id=aircraft)
        c.set_data_on_sim_object(self.TITLE, ["Vela Twin"])  # the user's title too: ChangeVehicle changes it
        self.assertEqual([(EXCEPTION_DATA_ERROR, 1)] * 3, self.refusals())
        self.assertEqual(self.read(aircraft, self.TEXTS)[:2], ["Vela Tourer", "G-NEW"])
        self.assertEqual(self.read(v.USER_OBJECT, self.TITLE), ["Vela Trainer"])
        # One object's write is its own.
        other = self.create("AICreateNonATCAircraft", 96, szContainerTitle="Vela Tourer", szTailNumber="G-TWO",
                            InitPos=v.init_position(52.3, -1.2, 3000.0))
        self.assertEqual(self.read(other, self.ATC_ID), ["G-TWO"])
        self.assertEqual(self.read(v.USER_OBJECT, self.ATC_ID), ["N123VL"])

    def test_the_airline_is_each_objects_own_and_takes_a_name_of_63_characters(self):
        c, airline = self.client, 73
        c.add_to_data_definition(airline, "ATC AIRLINE", "", v.DATUM_STRING256)
        aircraft = self.create("AICreateNonATCAircraft", 98, szContainerTitle="Vela Tourer", szTailNumber="G-AIRL",
                               InitPos=v.init_position(52.3, -1.2, 3000.0))
        self.assertEqual(self.read(v.USER_OBJECT, airline), [""])
        self.assertEqual(self.read(aircraft, airline), [""])
        longest = "A" * 63
        c.set_data_on_sim_object(airline, [longest])
        c.set_data_on_sim_object(airline, ["Vela Air"], object_id=aircraft)
        self.assertEqual([], self.refusals())
        c.set_data_on_sim_object(airline, ["B" * 64])  # past its 63 characters: refused, the name stays
        self.assertEqual([(EXCEPTION_DATA_ERROR, 1)], self.refusals())
        self.assertEqual(self.read(v.USER_OBJECT, airline), [longest])
        self.assertEqual(self.read(aircraft, airline), ["Vela Air"])

    def test_a_tail_number_of_11_characters_is_read_whole(self):
        aircraft = self.create("AICreateNonATCAircraft", 97, szContainerTitle="Traffic", szTailNumber="ABCDEFGHIJK",
                               InitPos=v.init_position(52.3, -1.2, 3000.0))
        self.assertEqual(self.read(aircraft, self.ATC_ID), ["ABCDEFGHIJK"])


class InputDefinitions(ChannelTest):
    GROUP, EVENT = 30, 31

    def map_input(self, definition, group=GROUP):
        self.client.send("MapInputEventToClientEvent", GroupID=group, szInputDefinition=definition,
                         DownEventID=self.EVENT, DownValue=0, UpEventID=0xFFFFFFFF, UpValue=0, bMaskable=0)

    def refusals(self):
        self.client.sync()
        return [(r.exception, r.index) for r in self.client.refusals()]

    def test_an_input_group_takes_keys_and_joystick_buttons_and_refuses_other_text(self):
        c = self.client = self.connect()
        c.map_client_event_to_sim_event(self.EVENT, "GEAR_TOGGLE")
        for definition in ("Ctrl+G", "shift+alt+F12", "Tab+Space", "7", "joystick:0:button:0",
                           "joystick:15:button:255"):
            with self.subTest(definition):
                self.map_input(definition)
                self.assertEqual([], self.refusals())
        for definition in ("", "G+Ctrl", "Ctrl+", "Ctrl", "Ctrl+Q+W", "F13", "key 1", "joystick:16:button:0",
                           "joystick:0:button:256", "joystick:0:button:-1", "joystick:0:axis:1", " A"):
            with self.subTest(definition):
                self.map_input(definition)
                self.assertEqual([(EXCEPTION_ERROR, NO_INDEX)], self.refusals())
        # One key however spelled: a second mapping of it is refused, and it is removed by any spelling.
        self.map_input("CTRL+g")
        self.assertEqual([(EXCEPTION_ERROR, NO_INDEX)], self.refusals())
        c.send("RemoveInputEvent", GroupID=self.GROUP, szInputDefinition="ctrl+G")
        self.assertEqual([], self.refusals())
        c.send("RemoveInputEvent", GroupID=self.GROUP, szInputDefinition="Ctrl+G")
        c.send("RemoveInputEvent", GroupID=self.GROUP, szInputDefinition="not a key")
        self.assertEqual([(EXCEPTION_ERROR, 2)] * 2, self.refusals())
        self.map_input("Ctrl+G")
        self.assertEqual([], self.refusals())
