"""Traffic around the user aircraft: creates an aircraft in flight, one parked at an airport and a ground object,
sends the first on along a waypoint, lists the airplanes within a radius, removes the ground object, and prints
the "ObjectAdded" and "ObjectRemoved" events it hears. What it made goes when it ends.

    PYTHONPATH=clients/python python3 clients/python/examples/traffic.py --port <IPv4 port> --airport EGBB
"""

import argparse
import struct
import sys

import velalink as v

ADDED, REMOVED = 1, 2
LISTING, ROUTE = 1, 2


def waypoint(latitude, longitude, feet, knots):
    """A waypoint datum (44 bytes): position, flags 0, speed, throttle 0."""
    return struct.pack("<3dId8x", latitude, longitude, feet, 0, knots)


def events(client):
    """The object events that have come, with the server caught up."""
    client.sync()
    for reply in client.replies(seconds=0):
        if reply.name == "ObjectAddedRemoved":
            print("%s object %d" % ("added" if reply.event_id == ADDED else "removed", reply.object_id))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--airport", default="EGBB")
    parser.add_argument("--radius-km", type=int, default=50)
    args = parser.parse_args()
    with v.Client(args.port, args.address, name="traffic") as client:
        client.subscribe_to_system_event(ADDED, "ObjectAdded")
        client.subscribe_to_system_event(REMOVED, "ObjectRemoved")
        for name, units in [("TITLE", ""), ("PLANE LATITUDE", "degrees"), ("PLANE LONGITUDE", "degrees"),
                            ("PLANE ALTITUDE", "feet"), ("AIRSPEED TRUE", "knots")]:
            client.add_to_data_definition(LISTING, name, units,
                                          v.DATUM_STRING64 if name == "TITLE" else v.DATUM_FLOAT64)
        client.add_to_data_definition(ROUTE, "AI Waypoint List", "", v.DATUM_WAYPOINT)
        here = client.values(client.call("RequestDataOnSimObject", "ObjectData", RequestID=6, DefineID=LISTING,
                                         Period=v.PERIOD_ONCE))
        latitude, longitude = here[1], here[2]  # the user aircraft's
        flying = client.call("AICreateNonATCAircraft", "AssignedObjectId", RequestID=1, szContainerTitle="Traffic",
                             szTailNumber="G-TRFC", InitPos=v.init_position(latitude + 0.02, longitude - 0.05, 3000.0,
                                                                          heading=90.0, airspeed=150)).object_id
        parked = client.call("AICreateParkedATCAircraft", "AssignedObjectId", RequestID=2,
                             szContainerTitle="Airliner", szTailNumber="G-PARK", szAirportID=args.airport).object_id
        crate = client.call("AICreateSimulatedObject", "AssignedObjectId", RequestID=3, szContainerTitle="Crate",
                            InitPos=v.init_position(latitude, longitude, 0.0, on_ground=True)).object_id
        print("created %d in flight, %d parked at %s, %d on the ground" % (flying, parked, args.airport, crate))
        client.set_data_on_sim_object(ROUTE, waypoint(latitude + 0.05, longitude, 4000.0, 200.0), object_id=flying,
                                      array_count=1)
        events(client)
        client.request_data_on_sim_object_type(4, LISTING, radius_meters=args.radius_km * 1000,
                                               kind=v.OBJECT_KIND_AIRPLANE)
        while True:
            found = client.wait_for(lambda r: r.name == "ObjectDataByType" and r.request_id == 4)
            if found.out_of == 0:
                print("no airplane within %d km" % args.radius_km)
                break
            title, latitude, longitude, feet, knots = client.values(found)
            print("airplane %d/%d: object %d %s at %.4f %.4f, %.0f ft, %.0f kt" % (
                found.entry_number, found.out_of, found.object_id, title, latitude, longitude, feet, knots))
            if found.entry_number == found.out_of:
                break
        client.send("AIRemoveObject", ObjectID=crate, RequestID=5)
        events(client)
        for refused in client.refusals():
            print("refused: %s %s index %s" % (refused.request, refused.exception_name, refused.index))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
