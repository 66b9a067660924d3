"""A cockpit panel and an instrument beside it, two sessions of one program: the panel's buttons are client events
mapped to simulator events in a notification group of the highest priority; the instrument hears the same events
in a group of low priority, except those the panel masks; the panel shares its state with the instrument through
a client-data area, which the instrument reads each time the panel writes it; the panel reserves a key and puts
an entry in the add-ons menu.

    PYTHONPATH=clients/python python3 clients/python/examples/panel.py --port <IPv4 port>
"""

import argparse
import struct
import sys

import velalink as v

GEAR, FLAPS, PANEL_LIGHT, KEY = 1, 2, 3, 4
BUTTONS, MASKING, INSTRUMENT = 10, 11, 20
AREA_NAME, STATE = "example.panel.state", 1
HIGHEST, LOW = 1, 1900000000  # notification group priorities: 1 is the highest


def heard(client, who):
    client.sync()
    for reply in client.replies(seconds=0):
        if reply.name == "Event":
            print("%s heard event %d in group %d, data %d" % (who, reply.event_id, reply.group_id, reply.data))
        elif reply.name == "ClientData":
            gear, flaps = client.client_data_values(reply)
            print("%s read the panel's state: gear %d, flaps %.1f" % (who, gear, flaps))
        elif reply.name == "ReservedKey":
            print("%s holds the key %s" % (who, reply.key))
        elif reply.name == "Exception":
            print("%s refused: %s %s index %s" % (who, reply.request, reply.exception_name, reply.index))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--address", default="127.0.0.1")
    args = parser.parse_args()
    with v.Client(args.port, args.address, name="panel") as panel, \
            v.Client(args.port, args.address, name="instrument") as instrument:
        for client, group, priority in ((panel, BUTTONS, HIGHEST), (instrument, INSTRUMENT, LOW)):
            client.map_client_event_to_sim_event(GEAR, "GEAR_TOGGLE")
            client.map_client_event_to_sim_event(FLAPS, "FLAPS_DOWN")
            client.map_client_event_to_sim_event(PANEL_LIGHT, "example.panel.light")
            for event in (GEAR, FLAPS, PANEL_LIGHT):
                client.add_client_event_to_notification_group(group, event)
            client.set_notification_group_priority(group, priority)
        # The panel takes the flaps for itself: a maskable group at the highest priority stops them there.
        panel.add_client_event_to_notification_group(MASKING, FLAPS, maskable=True)
        panel.set_notification_group_priority(MASKING, HIGHEST)
        # The shared state: gear (int32) and flaps (float64), written by the panel, read by the instrument.
        for client, client_data_id in ((panel, 1), (instrument, 2)):
            client.map_client_data_name_to_id(AREA_NAME, client_data_id)
            client.add_to_client_data_definition(STATE, 0, -3)
            client.add_to_client_data_definition(STATE, 4, -6)
        panel.create_client_data(1, 12)
        instrument.send("RequestClientData", ClientDataID=2, RequestID=5, DefineID=STATE, Period=v.PERIOD_ON_SET)
        panel.map_client_event_to_sim_event(KEY, "example.panel.key")
        panel.send("RequestReservedKey", EventID=KEY, szKeyChoice1="p", szKeyChoice2="o")
        panel.send("MenuAddItem", szMenuItem="Example panel", MenuEventID=PANEL_LIGHT, dwData=7)
        heard(panel, "panel")
        heard(instrument, "instrument")
        for event, data, gear, flaps in ((GEAR, 1, 1, 0.0), (FLAPS, 2, 1, 10.0), (PANEL_LIGHT, 3, 1, 10.0)):
            print("panel sends event %d, data %d" % (event, data))
            panel.transmit_client_event(event, data, group_id=HIGHEST, flags=0x10)
            panel.set_client_data(1, STATE, struct.pack("<id", gear, flaps))
            heard(panel, "panel")
            heard(instrument, "instrument")
    return 0


if __name__ == "__main__":
    sys.exit(main())
