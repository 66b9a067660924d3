"""Recordings and saved flights a client can rely on, over TCP to the host: a recording saved under its title is in
the simulator's Documents folder, reads back with its title, description and aircraft and plays the flight again;
a title that names no plain file is not saved and the recorder records on; a saved flight changes the vehicle back
to its aircraft; a save never leaves the Documents folder."""

import ntpath
import time

from hosted import WAIT, ChannelTest

import velalink as v

ERROR, OUT_OF_RANGE = 1, 20


def event_of(event_id):
    return lambda r: getattr(r, "event_id", None) == event_id and r.name.startswith("Event")


class Recordings(ChannelTest):
    def setUp(self):
        self.client = self.connect()
        c = self.client
        for event_id, name in {70: "RecorderStateChanged", 71: "PlaybackStateChanged", 72: "FlightSaved",
                               73: "FlightLoaded", 74: "SimStart"}.items():
            c.subscribe_to_system_event(event_id, name)
        c.add_to_data_definition(75, "PLANE LATITUDE", "degrees")
        c.add_to_data_definition(75, "PLANE LONGITUDE", "degrees")
        c.add_to_data_definition(76, "TITLE", "", v.DATUM_STRING256)
        c.sync()
        self.assertEqual([], c.refusals())

    def read(self, define_id):
        return self.client.values(self.client.call("RequestDataOnSimObject", "ObjectData", RequestID=define_id,
                                                   DefineID=define_id, Period=v.PERIOD_ONCE))

    def documents(self):
        """The simulator's Documents folder, as a flight saved there names it."""
        self.client.send("FlightSave", szFileName="python where", szTitle="", szDescription="", Flags=0)
        return ntpath.dirname(self.client.wait_for(event_of(72), WAIT).file_name)

    def refusal_of(self, request, **fields):
        send_id = self.client.send(request, **fields)
        self.client.sync()
        return [(r.exception, r.index) for r in self.client.refusals([send_id])]

    def test_a_saved_recording_reads_back_and_plays_the_flight_again(self):
        c = self.client
        path = ntpath.join(self.documents(), "python recording")
        c.send("StartRecorder")
        self.assertEqual(c.wait_for(event_of(70), WAIT).recording, 1)
        started_at = self.read(75)
        time.sleep(1.5)  # the aircraft flies on: the recording holds its path
        c.send("StopRecorderAndSaveRecording", szTitle="python recording", szDescription="100% over the bay",
               promptUser=0)
        self.assertEqual(c.wait_for(event_of(70), WAIT).recording, 0)
        info = c.call("RequestRecordingInfo", "RecordingInfo", RequestID=77, szFileName=path)
        self.assertEqual((info.request_id, info.text1, info.text2, info.text3, info.bookmark_count),
                         (77, "python recording", "100% over the bay", "Vela Trainer", 0))
        self.assertEqual(info.start_time, 0.0)
        self.assertGreater(info.end_time, 0.2)
        self.assertEqual(info.file_name, path)
        # Played back, the aircraft is put back on the recorded path from two degrees away, and the playback
        # ends by itself.
        c.set_data_on_sim_object(75, [started_at[0] + 2.0, started_at[1]])
        self.assertGreater(abs(self.read(75)[0] - started_at[0]), 1.0)
        c.send("PlaybackRecording", szFileName=path, bookmarkIndex=0, endTimeInSeconds=-1.0)
        playing = c.wait_for(event_of(71), WAIT)
        self.assertEqual((playing.playing, playing.file_name), (1, path + ".qvr"))
        deadline = time.monotonic() + WAIT
        latitude, longitude = self.read(75)
        while abs(latitude - started_at[0]) > 0.01 and time.monotonic() < deadline:  # placed at the next frame
            time.sleep(0.05)
            latitude, longitude = self.read(75)
        self.assertAlmostEqual(latitude, started_at[0], delta=0.01)
        self.assertAlmostEqual(longitude, started_at[1], delta=0.01)
        self.assertEqual(c.wait_for(event_of(71), WAIT).playing, 0)
        self.assertEqual([], c.refusals())

    def test_a_title_that_names_no_plain_file_is_not_saved_and_the_recorder_records_on(self):
        c = self.client
        c.send("StartRecorder")
        self.assertEqual(c.wait_for(event_of(70), WAIT).recording, 1)
        for title in ["..\\python escaped", "C:\\python escaped", "CON", "sub/python"]:
            with self.subTest(title=title):
                c.send("StopRecorderAndSaveRecording", szTitle=title, szDescription="", promptUser=0)
                c.sync()
                self.assertFalse([r for r in c.replies(seconds=0.2) if event_of(70)(r)])
                # Still recording: a second recorder is refused.
                self.assertEqual(self.refusal_of("StartRecorder"), [(ERROR, 0xFFFFFFFF)])
        c.send("StopRecorderAndSaveRecording", szTitle="python kept", szDescription="", promptUser=0)
        self.assertEqual(c.wait_for(event_of(70), WAIT).recording, 0)
        escaped = ntpath.join(ntpath.dirname(self.documents()), "python escaped")
        self.assertEqual(self.refusal_of("RequestRecordingInfo", RequestID=78, szFileName=escaped),
                         [(OUT_OF_RANGE, 2)])

    def test_a_loaded_flight_changes_the_vehicle_back_and_saves_stay_in_the_documents_folder(self):
        c = self.client
        self.assertEqual(self.read(76), ["Vela Trainer"])
        self.addCleanup(c.send, "ChangeVehicle", vehicleName="Vela Trainer")
        c.send("FlightSave", szFileName="python vehicle", szTitle="", szDescription="", Flags=0)
        c.wait_for(event_of(72), WAIT)
        c.send("ChangeVehicle", vehicleName="Vela Twin")
        c.sync()
        self.assertEqual(self.read(76), ["Vela Twin"])
        c.send("FlightLoad", szFileName="python vehicle")
        c.wait_for(event_of(73), WAIT)
        c.wait_for(event_of(74), WAIT)  # the load's hold is over
        self.assertEqual(self.read(76), ["Vela Trainer"])
        for name in ["..\\..\\python escaped", "C:\\python escaped", "CON", "\\\\.\\pipe\\python"]:
            with self.subTest(name=name):
                self.assertEqual(self.refusal_of("FlightSave", szFileName=name, szTitle="t", szDescription="",
                                                 Flags=0), [(OUT_OF_RANGE, 1)])
