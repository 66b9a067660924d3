"""A flight logger: the user aircraft's position, altitude, heading and speeds, one CSV line a second when any
of them changed by more than its epsilon, its title once and a line for each system event that moves it.

    PYTHONPATH=clients/python python3 clients/python/examples/flight_logger.py --port <IPv4 port> --seconds 10
"""

import argparse
import sys
import time

import velalink as v

TRACK, TITLE = 1, 2
VARIABLES = [("PLANE LATITUDE", "degrees", 0.00001), ("PLANE LONGITUDE", "degrees", 0.00001),
             ("PLANE ALTITUDE", "feet", 1.0), ("PLANE HEADING DEGREES TRUE", "degrees", 0.1),
             ("AIRSPEED TRUE", "knots", 0.5), ("VERTICAL SPEED", "feet per minute", 10.0)]
EVENTS = {10: "PositionChanged", 11: "Crashed", 12: "CrashReset", 13: "Pause"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    with v.Client(args.port, args.address, name="flight logger") as client:
        for datum_id, (name, units, epsilon) in enumerate(VARIABLES):
            client.add_to_data_definition(TRACK, name, units, epsilon=epsilon, datum_id=datum_id)
        client.add_to_data_definition(TITLE, "TITLE", "", v.DATUM_STRINGV)
        for event_id, name in EVENTS.items():
            client.subscribe_to_system_event(event_id, name)
        title = client.call("RequestDataOnSimObject", "ObjectData", RequestID=TITLE, DefineID=TITLE,
                            Period=v.PERIOD_ONCE)
        print("# %s" % client.values(title)[0])
        print("seconds," + ",".join(name.lower().replace(" ", "_") for name, _, _ in VARIABLES))
        # Tagged and changed-only: each answer holds the datums that moved past their epsilon.
        client.request_data_on_sim_object(TRACK, TRACK, period=v.PERIOD_SECOND,
                                          flags=v.FLAG_CHANGED | v.FLAG_TAGGED)
        last = [None] * len(VARIABLES)
        start = time.monotonic()
        for reply in client.replies(seconds=args.seconds):
            at = time.monotonic() - start
            if reply.name == "ObjectData" and reply.request_id == TRACK:
                for datum_id, value in client.values(reply).items():
                    last[datum_id] = value
                print("%.1f,%s" % (at, ",".join("%.6f" % x for x in last)), flush=True)
            elif reply.name == "Event" and reply.event_id in EVENTS:
                print("# %.1f %s %d" % (at, EVENTS[reply.event_id], reply.data), flush=True)
            elif reply.name == "Exception":
                print("# refused: %s %s index %s" % (reply.request, reply.exception_name, reply.index),
                      file=sys.stderr)
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
