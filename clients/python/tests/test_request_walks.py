"""Periodic requests over TCP as the server's walks read them: a client with more definitions than a frame's walk
first makes room for still gets each answered with its own values every frame, and a changed-only request of a
definition with a text of variable length answers when, and only when, one of its values changed."""

import time

from hosted import WAIT, ChannelTest

import velalink as v

ENGINES = 140  # definitions of one datum each, more than a walk's first table of shapes holds (128)


class RequestWalks(ChannelTest):
    def test_every_one_of_many_definitions_reads_its_own_value_each_frame(self):
        c = self.connect()
        for k in range(ENGINES):
            c.add_to_data_definition(1000 + k, "GENERAL ENG RPM:%d" % k, "number")
            c.set_data_on_sim_object(1000 + k, [float(k) + 0.5])
        for k in range(ENGINES):
            c.request_data_on_sim_object(2000 + k, 1000 + k, period=v.PERIOD_VISUAL_FRAME)
        c.sync()
        self.assertEqual([], [(r.exception, r.index) for r in c.refusals()])
        heard = {}
        deadline = time.monotonic() + WAIT
        while min(len(heard.get(2000 + k, [])) for k in range(ENGINES)) < 3 and time.monotonic() < deadline:
            reply = c.wait_for("ObjectData", WAIT)
            heard.setdefault(reply.request_id, []).append(c.values(reply)[0])
        for k in range(ENGINES):
            self.assertGreaterEqual(len(heard.get(2000 + k, [])), 3, k)
            self.assertEqual(set(heard[2000 + k]), {float(k) + 0.5}, k)
        for k in range(ENGINES):
            c.request_data_on_sim_object(2000 + k, 1000 + k, period=v.PERIOD_NEVER)

    def changed_only(self, c, datum, units, kind):
        """A changed-only request every frame of the datum and an engine's RPM, and its first answer."""
        c.add_to_data_definition(1, datum, units, kind)
        c.add_to_data_definition(1, "GENERAL ENG RPM:1", "number")
        c.add_to_data_definition(2, "GENERAL ENG RPM:1", "number")
        c.set_data_on_sim_object(2, [1200.0])
        c.request_data_on_sim_object(3, 1, period=v.PERIOD_VISUAL_FRAME, flags=v.FLAG_CHANGED)
        self.addCleanup(c.request_data_on_sim_object, 3, 1, period=v.PERIOD_NEVER)
        return c.values(c.wait_for(lambda r: r.name == "ObjectData" and r.request_id == 3, WAIT))

    def test_a_changed_only_request_the_walk_cannot_share_answers_each_change_and_only_then(self):
        # A name the object resolves itself (a named property; the host's objects have none: it reads 0) is read
        # on its own, outside the walk's shared values.
        c = self.connect()
        self.assertEqual(self.changed_only(c, "VELA NO SUCH PROPERTY", "number", v.DATUM_FLOAT64), [0.0, 1200.0])
        self.assertEqual([], [r for r in c.replies(seconds=0.5) if r.name == "ObjectData"])  # nothing changed
        c.set_data_on_sim_object(2, [1500.0])
        changed = c.wait_for(lambda r: r.name == "ObjectData" and r.request_id == 3, WAIT)
        self.assertEqual(c.values(changed), [0.0, 1500.0])
        self.assertEqual([], [r for r in c.replies(seconds=0.5) if r.name == "ObjectData"])

    def test_a_definition_with_a_text_of_variable_length_answers_every_time_though_changed_only(self):
        c = self.connect()
        self.assertEqual(self.changed_only(c, "TITLE", "", v.DATUM_STRINGV), ["Vela Trainer", 1200.0])
        again = [c.wait_for(lambda r: r.name == "ObjectData" and r.request_id == 3, WAIT) for _ in range(3)]
        self.assertEqual([c.values(r) for r in again], [["Vela Trainer", 1200.0]] * 3)
