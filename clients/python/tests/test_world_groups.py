"""A client's groups in the host's world, over TCP: a notification group hears the events it holds until they leave
it (one by one or all at once), after which the group is gone; an input group takes its state and priority until it
is cleared, after which every request naming it is refused."""

from hosted import WAIT, ChannelTest

import velalink as v

EXCEPTION_ERROR, EXCEPTION_UNRECOGNIZED_ID = 1, 3
PRIORITY_GIVEN = 0x10  # TransmitClientEvent: the group id is the priority


class Groups(ChannelTest):
    def refusals(self, c):
        c.sync()
        return [(r.exception, r.index) for r in c.refusals()]

    def heard(self, c, group):
        c.sync()
        return [r.data for r in c.replies(seconds=0.2) if r.name == "Event" and r.group_id == group]

    def test_a_notification_group_hears_its_events_until_they_leave_it(self):
        c = self.connect()
        for group, event, ending in [(60, 70, ("RemoveClientEvent", dict(GroupID=60, EventID=70))),
                                     (61, 71, ("ClearNotificationGroup", dict(GroupID=61)))]:
            with self.subTest(ending[0]):
                c.map_client_event_to_sim_event(event, "python.groups.event%d" % event)
                c.add_client_event_to_notification_group(group, event)
                c.set_notification_group_priority(group, 1)
                c.transmit_client_event(event, 5, group_id=1, flags=PRIORITY_GIVEN)
                fired = c.wait_for(lambda r: r.name == "Event" and r.group_id == group, WAIT)
                self.assertEqual((fired.event_id, fired.data), (event, 5))
                c.send(ending[0], **ending[1])
                c.transmit_client_event(event, 6, group_id=1, flags=PRIORITY_GIVEN)
                self.assertEqual([], self.heard(c, group))
                self.assertEqual([], self.refusals(c))
                # The group went with its last event.
                c.set_notification_group_priority(group, 2)
                c.send("ClearNotificationGroup", GroupID=group)
                self.assertEqual([(EXCEPTION_UNRECOGNIZED_ID, 1)] * 2, self.refusals(c))

    def test_an_input_group_takes_its_state_and_priority_until_it_is_cleared(self):
        c = self.connect()
        group = 62
        c.map_client_event_to_sim_event(72, "python.groups.input")
        c.send("MapInputEventToClientEvent", GroupID=group, szInputDefinition="Ctrl+J", DownEventID=72, DownValue=1,
               UpEventID=0xFFFFFFFF, UpValue=0, bMaskable=0)
        for request, fields, refused in [("SetInputGroupState", dict(dwState=1), []),
                                         ("SetInputGroupState", dict(dwState=0), []),
                                         ("SetInputGroupState", dict(dwState=2), [(EXCEPTION_ERROR, v.NO_PARAMETER)]),
                                         ("SetInputGroupPriority", dict(uPriority=0), []),
                                         ("SetInputGroupPriority", dict(uPriority=4000000000), [])]:
            with self.subTest(request=request, fields=fields):
                c.send(request, GroupID=group, **fields)
                self.assertEqual(refused, self.refusals(c))
        c.send("ClearInputGroup", GroupID=group)
        self.assertEqual([], self.refusals(c))
        for request, fields in [("SetInputGroupState", dict(dwState=1)), ("SetInputGroupPriority", dict(uPriority=1)),
                                ("RemoveInputEvent", dict(szInputDefinition="Ctrl+J")), ("ClearInputGroup", {})]:
            with self.subTest(after_clear=request):
                c.send(request, GroupID=group, **fields)
                self.assertEqual([(EXCEPTION_UNRECOGNIZED_ID, 1)], self.refusals(c))
        # The same group id made again holds only what is mapped anew.
        c.send("MapInputEventToClientEvent", GroupID=group, szInputDefinition="Ctrl+J", DownEventID=72, DownValue=1,
               UpEventID=0xFFFFFFFF, UpValue=0, bMaskable=0)
        self.assertEqual([], self.refusals(c))
