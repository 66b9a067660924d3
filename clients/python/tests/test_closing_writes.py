"""A client that writes and closes its socket at once, over TCP: what it sent before the close takes effect, the last
write last, every time, without a sync before the close."""

import time

from hosted import WAIT, ChannelTest, per_channel

import velalink as v

THROTTLE = ("GENERAL ENG THROTTLE LEVER POSITION:1", "percent")


@per_channel
class ClosingWrites(ChannelTest):
    DEFINE = 140

    def define(self, client):
        client.add_to_data_definition(self.DEFINE, *THROTTLE)

    def read(self, client):
        reply = client.call("RequestDataOnSimObject", "ObjectData", RequestID=141, DefineID=self.DEFINE,
                            Period=v.PERIOD_ONCE)
        return client.values(reply)[0]

    def test_the_last_write_before_a_close_takes_effect_every_time(self):
        reader = self.connect()
        self.define(reader)
        before = self.read(reader)
        self.addCleanup(reader.set_data_on_sim_object, self.DEFINE, [before])
        for round_ in range(30):
            writer = v.Client(reader.port, self.address, timeout=reader.timeout)
            self.define(writer)
            last = 10.0 + round_
            for value in [50.0, 80.0, 20.0, last]:
                writer.set_data_on_sim_object(self.DEFINE, [value])
            # Closed at once, no Close request and no sync: the server has been sent all of it.
            writer._shut()
            # The bytes may still be on their way to the server: read until they took effect.
            deadline = time.monotonic() + WAIT
            value = self.read(reader)
            while abs(value - last) > 1e-6 and time.monotonic() < deadline:
                time.sleep(0.05)
                value = self.read(reader)
            self.assertAlmostEqual(value, last, places=6, msg="round %d" % round_)
