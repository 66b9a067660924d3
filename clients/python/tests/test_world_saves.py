"""Files a client saves are bounded per session and in total, over TCP to the host: a session makes at most 16 new
files, all live sessions together 256; a save past them is refused with the request's own error and writes
nothing, saving over a file made already costs nothing, and a session's files leave the budgets when it ends."""

import time

from hosted import WAIT, ChannelTest

OUT_OF_RANGE = 20
PER_SESSION, OF_ALL_SESSIONS = 16, 256  # kMostNewSavedFilesPerSession, kMostNewSavedFilesOfAllSessions


class SavedFileBudget(ChannelTest):
    def refusals_of(self, client, request, names, **fields):
        """The refusals of the request sent for each name, by name."""
        sent = {client.send(request, szFileName=name, **fields): name for name in names}
        client.sync()
        return {sent[r.send_id]: (r.exception, r.index) for r in client.refusals(list(sent))}

    def save(self, client, names):
        return self.refusals_of(client, "FlightSave", names, szTitle="", szDescription="", Flags=0)

    def test_a_session_past_its_new_files_is_refused_and_the_refused_file_is_not_written(self):
        spender = self.connect()
        names = ["python budget %02d" % i for i in range(PER_SESSION)]
        self.assertEqual(self.save(spender, names), {})
        self.assertEqual(self.save(spender, ["python budget over"]), {"python budget over": (OUT_OF_RANGE, 1)})
        self.assertEqual(self.save(spender, names[3:5]), {})  # over its own files: nothing new
        # The refused flight was never written: loading it fails; a saved one loads.
        self.assertEqual(self.refusals_of(spender, "FlightLoad", ["python budget over", names[0]]),
                         {"python budget over": (OUT_OF_RANGE, 1)})
        self.assertEqual(self.save(self.connect(), ["python budget other"]), {})  # another session's is its own

    def test_all_sessions_together_are_bounded_and_an_ended_session_frees_its_files(self):
        full, made = [], 0
        for s in range(OF_ALL_SESSIONS // PER_SESSION + 1):
            client = self.connect()
            refused = self.save(client, ["python all %02d %02d" % (s, i) for i in range(PER_SESSION)])
            made += PER_SESSION - len(refused)
            full.append(client)
            if refused:
                break
        # Sessions of earlier tests that are still ending may hold a few of the total.
        self.assertTrue(OF_ALL_SESSIONS - PER_SESSION <= made <= OF_ALL_SESSIONS, made)
        late = self.connect()
        self.assertEqual(self.save(late, ["python all late"]), {"python all late": (OUT_OF_RANGE, 1)})
        full[0].close()
        deadline = time.monotonic() + WAIT  # the session ends on the host's next polls
        while self.save(late, ["python all late"]) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.save(late, ["python all late"]), {})
