"""The simulator events a client causes in the host's world, over TCP, each heard by a subscriber with its fields:
a weapon armed and fired (WeaponFired, then WeaponDetonated on the ground below), a flare dropped
(CountermeasureFired), a damage report (ObjectDamagedByWeapon), the flight-analysis diagrams
(FlightAnalysisDiagramsGenerated) and the recorder started and stopped (RecorderStateChanged)."""

import struct
import time

from hosted import WAIT, ChannelTest

import velalink as v

PRIORITY_GIVEN = 0x10  # TransmitClientEvent: the group id is the priority


def event_of(event_id):
    return lambda r: getattr(r, "event_id", None) == event_id and r.name.startswith("Event")


class WorldEvents(ChannelTest):
    def setUp(self):
        self.client = self.connect()
        self.position = 20  # define id: the user aircraft's position
        for name, units in [("PLANE LATITUDE", "degrees"), ("PLANE LONGITUDE", "degrees"),
                            ("PLANE ALTITUDE", "feet")]:
            self.client.add_to_data_definition(self.position, name, units)

    def subscribe(self, names):
        for event_id, name in names.items():
            self.client.subscribe_to_system_event(event_id, name)
        self.client.sync()
        self.assertEqual([], self.client.refusals())

    def user_position(self):
        reply = self.client.call("RequestDataOnSimObject", "ObjectData", RequestID=21, DefineID=self.position,
                                 Period=v.PERIOD_ONCE)
        return self.client.values(reply)

    def transmit(self, event_id, name, data=0):
        self.client.map_client_event_to_sim_event(event_id, name)
        self.client.transmit_client_event(event_id, data, group_id=1, flags=PRIORITY_GIVEN)

    def test_an_armed_weapon_fires_its_rounds_and_each_detonates_on_the_ground_below(self):
        c = self.client
        self.subscribe({1: "WeaponFired", 2: "WeaponDetonated"})
        c.send("AttachWeaponToObject", szContainerTitle="Practice Bomb", dwObjectID=v.USER_OBJECT, hardpointIndex=3,
               numOfRounds=2)
        fired = []
        for n in range(2):
            before = self.user_position()
            self.transmit(30, "WEAPON_FIRE", 3)
            fired.append(c.wait_for(event_of(1), WAIT))
            shot = fired[-1]
            self.assertEqual((shot.name, shot.size, shot.group_id), ("EventWeapon", 592, 0xFFFFFFFF))
            self.assertEqual((shot.text1, shot.text2), ("Practice Bomb", "VelaLink-Defined"))
            self.assertEqual((shot.word8, shot.word12, shot.word16), (1, 3, 1 - n))  # firer, hardpoint, rounds left
            # Fired where the aircraft was then (it flies on meanwhile: a few hundred metres at most).
            self.assertAlmostEqual(shot.value20, before[0], delta=0.02)
            self.assertAlmostEqual(shot.value28, before[1], delta=0.02)
            self.assertAlmostEqual(shot.value36, before[2], delta=500)
            self.assertGreater(shot.value36, 1000.0)
        self.assertEqual(fired[1].word44, fired[0].word44 + 1)  # the rounds' numbers
        # Its own rounds, by their numbers: a round another test fired may reach the ground meanwhile.
        numbers = [shot.word44 for shot in fired]
        detonated = sorted((c.wait_for(lambda r: event_of(2)(r) and r.word44 in numbers, WAIT) for _ in range(2)),
                           key=lambda r: r.word44)
        for shot, blast in zip(fired, detonated):
            self.assertEqual((blast.name, blast.text1, blast.word44), ("EventWeapon", "Practice Bomb", shot.word44))
            self.assertEqual((blast.value20, blast.value28, blast.value36), (shot.value20, shot.value28, 0.0))
        # The hardpoint is empty now, and so is every one after ClearWeapons: nothing more fires.
        self.transmit(30, "WEAPON_FIRE", 3)
        c.send("AttachWeaponToObject", szContainerTitle="Practice Bomb", dwObjectID=v.USER_OBJECT, hardpointIndex=4,
               numOfRounds=5)
        c.send("ClearWeapons", dwObjectID=v.USER_OBJECT)
        self.transmit(30, "WEAPON_FIRE", 4)
        c.sync()
        self.assertEqual([], [r for r in c.replies(seconds=1.5) if getattr(r, "event_id", 0) in (1, 2)
                              and not (r.event_id == 2 and r.word44 < numbers[0])])  # fired before this test's

    def test_a_flare_a_damage_report_the_diagrams_and_the_recorder_are_announced(self):
        c = self.client
        self.subscribe({3: "CountermeasureFired", 4: "ObjectDamagedByWeapon", 5: "FlightAnalysisDiagramsGenerated",
                        6: "RecorderStateChanged"})
        self.transmit(31, "COUNTERMEASURE_FIRE")
        flare = c.wait_for(event_of(3), WAIT)
        self.assertEqual((flare.name, flare.size, flare.text, flare.word4), ("EventCountermeasure", 324, "Flare", 1))
        self.assertGreater(flare.word8, 0)  # the flares dropped so far
        self.assertNotEqual((flare.value12, flare.value20), (0.0, 0.0))
        self.transmit(31, "COUNTERMEASURE_FIRE")
        self.assertEqual(c.wait_for(event_of(3), WAIT).word8, flare.word8 + 1)

        c.send("ReportWeaponDamage", WeaponDamageData=struct.pack("<3I", 7, 8, 9))
        damage = c.wait_for(event_of(4), WAIT)
        self.assertEqual((damage.name, damage.size, damage.word0, damage.word4, damage.word8),
                         ("EventObjectDamagedByWeapon", 44, 7, 8, 9))

        c.send("GenerateFlightAnalysisDiagrams")
        diagrams = c.wait_for(event_of(5), WAIT)
        self.assertEqual((diagrams.name, diagrams.size, diagrams.value), ("EventFlightAnalysisDiagrams", 29, 1))

        c.send("StartRecorder")
        started = c.wait_for(event_of(6), WAIT)
        self.assertEqual((started.name, started.size, started.recording), ("EventRecorderStateChanged", 32, 1))
        with self.assertRaises(v.RequestRefused):  # it records already
            c.call("StartRecorder", "Event")
        c.send("StopRecorderAndSaveRecording", szTitle="python lap", szDescription="", promptUser=0)
        self.assertEqual(c.wait_for(event_of(6), WAIT).recording, 0)
        with self.assertRaises(v.RequestRefused):  # nothing records now
            c.call("StopRecorderAndSaveRecording", "Event", szTitle="python lap", szDescription="", promptUser=0)

    def test_a_removed_effect_makes_room_for_another_within_the_sessions_bound(self):
        c = self.client

        def create(request_id):
            return c.call("CreateEffect", "AssignedObjectId", effectName="fx_smoke", TargetPosition=bytes(24),
                          offset=(0.0, 0.0, 0.0), attachToSimObject=1, dwObjectID=v.USER_OBJECT, RequestID=request_id,
                          effectDuration=0).object_id

        effects = [create(500 + n) for n in range(256)]
        self.assertEqual(len(set(effects)), 256)
        self.assertNotIn(0, effects)
        with self.assertRaises(v.RequestRefused) as refused:
            create(900)
        self.assertEqual(refused.exception.reply.exception, 11)  # too many
        c.send("RemoveEffect", effectId=effects[0])
        c.send("RemoveEffect", effectId=effects[0])  # no longer the session's: nothing more happens
        self.assertNotEqual(create(901), 0)
        with self.assertRaises(v.RequestRefused):
            create(902)

    def test_a_notification_group_takes_the_joysticks_only_while_its_session_holds_dialog_mode(self):
        c = self.client
        c.map_client_event_to_sim_event(40, "python.joystick.event")
        c.add_client_event_to_notification_group(7, 40)
        # The request goes ahead of the queue (the urgent path): what comes before it is seen done first. Its
        # answer may come after the answer to a Test sent behind it (the host's look for input between frames
        # drains the ordinary queue first): the refusal is waited for (a refusal for the held mode, however late,
        # shows among the second's).
        for held, refused in [(1, []), (0, [(25, 0xFFFFFFFF)])]:
            c.send("SetSystemState", szState="DialogMode", dwInteger=held, fFloat=0.0, szString="")
            c.sync()
            c.send("RequestNotificationGroup", GroupID=7, dwReserved=0, Flags=0)
            c.sync()
            got = [(r.exception, r.index) for r in c.refusals()]
            deadline = time.monotonic() + WAIT
            while len(got) < len(refused) and time.monotonic() < deadline:
                c.sync()
                got += [(r.exception, r.index) for r in c.refusals()]
            self.assertEqual(refused, got, held)
