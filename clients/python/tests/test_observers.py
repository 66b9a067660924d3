"""An observer a client made, over TCP: placed, turned toward a point and set to follow one, it reads back where it
was put; an observer nobody made has no data, and looking with it is refused."""

import struct

from hosted import ChannelTest

import velalink as v


class Observers(ChannelTest):
    def test_an_observer_reads_back_the_place_it_was_given(self):
        c = self.connect()
        name = "python observer %d" % self.family
        c.send("CreateObserver", szName=name, ObserverData=struct.pack("<3d", 52.0, -1.5, 3000.0) + bytes(56))
        c.send("SetObserverPosition", szName=name, Position=struct.pack("<3d", 52.5, -1.25, 5000.0))
        seen = c.call("RequestObserverData", "ObserverData", RequestID=1, szName=name)
        self.assertEqual((seen.fields["name"], tuple(seen.position)), (name, (52.5, -1.25, 5000.0)))
        for request in ("SetObserverLookAt", "SetObserverLookAtEx", "ObserverTrackLocationOn"):
            c.send(request, szName=name, TargetPosition=struct.pack("<3d", 52.45, -1.75, 0.0))
        c.send("ObserverTrackLocationOff", szName=name)
        c.sync()
        self.assertEqual([], c.refusals())
        self.assertEqual(tuple(c.call("RequestObserverData", "ObserverData", RequestID=2, szName=name).position),
                         (52.5, -1.25, 5000.0))  # looking somewhere moves it nowhere
        # An observer nobody made: its data is not answered, and looking with it is refused.
        c.send("RequestObserverData", RequestID=3, szName=name + " unmade")
        with self.assertRaises(v.RequestRefused) as refused:
            c.call("SetObserverLookAt", "ObserverData", szName=name + " unmade", TargetPosition=bytes(24))
        self.assertEqual((refused.exception.reply.exception, refused.exception.reply.index), (3, 1))
        c.sync()
        self.assertEqual([], [r for r in c.replies(seconds=0.2) if r.name == "ObserverData"])
