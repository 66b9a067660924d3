"""python3 -m velalink: a VelaLink client on the command line.

    python3 -m velalink --port 50123 info
    python3 -m velalink --host-output host.txt watch "PLANE ALTITUDE" feet "AIRSPEED TRUE" knots --seconds 10
    python3 -m velalink --port 50123 --address ::1 events 1sec --seconds 5
    python3 -m velalink --port 50123 send my.custom.event 42

Output is plain lines, fields separated by tabs; errors go to stderr with exit status 1 (2 for bad usage).
"""

import argparse
import re
import sys
import time

from . import constants as c
from .client import Client, VelaLinkError

TEXT_UNITS = ("string", "text")  # units that make a text datum (read as 256 characters)


def ports_printed(path):
    """The TCP ports a host printed ("VelaLink_Port_IPv4 = n"), by address family."""
    ports = {}
    with open(path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            found = re.search(r"VelaLink_Port_IPv([46]) = (\d+)", line)
            if found and int(found.group(2)):
                ports[found.group(1)] = int(found.group(2))
    return ports


def port_of(args):
    if args.port is not None:
        return args.port
    ports = ports_printed(args.host_output)
    family = "6" if ":" in args.address else "4"
    if family not in ports:
        raise VelaLinkError("%s holds no IPv%s port the host printed" % (args.host_output, family))
    return ports[family]


def show(value):
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, tuple):
        return ",".join(show(v) for v in value)
    if isinstance(value, bytes):
        return value.hex()
    return str(value)


def command_info(client, args, out):
    out("server\t%s" % client.server_name)
    out("application_version\t%s" % ".".join(map(str, client.application_version)))
    out("interface_version\t%s" % ".".join(map(str, client.interface_version)))
    out("protocol_version\t%d" % client.version)
    out("generation\t%d" % client.generation)
    return 0


def command_watch(client, args, out):
    pairs = args.variables
    if not pairs or len(pairs) % 2:
        raise UsageError("watch wants pairs of a variable and its units")
    define_id, request_id = 1, 1
    for name, units in zip(pairs[::2], pairs[1::2]):
        if units.lower() in TEXT_UNITS:
            client.add_to_data_definition(define_id, name, "", c.DATUM_STRING256)
        else:
            client.add_to_data_definition(define_id, name, units, c.DATUM_FLOAT64)
    # Checked before the first answer: an unknown variable or units name is refused by field.
    client.sync()
    refused = client.refusals()
    if refused:
        raise VelaLinkError("; ".join(_refusal_text(r, pairs) for r in refused))
    period, flags = (c.PERIOD_VISUAL_FRAME, c.FLAG_CHANGED) if args.on_change else (c.PERIOD_SECOND, 0)
    client.request_data_on_sim_object(request_id, define_id, c.USER_OBJECT, period, flags)
    out("\t".join(["time"] + ["%s (%s)" % (n, u) for n, u in zip(pairs[::2], pairs[1::2])]))
    start = time.monotonic()
    for reply in client.replies(seconds=args.seconds):
        if reply.id == 1:
            raise VelaLinkError(_refusal_text(reply, pairs))
        if reply.id == 8 and reply.request_id == request_id:
            out("\t".join(["%.3f" % (time.monotonic() - start)] + [show(v) for v in client.values(reply)]))
    return 0


def _refusal_text(reply, pairs=None):
    what = ""
    if reply.request == "AddToDataDefinition" and pairs is not None and reply.index in (2, 3):
        what = " (unknown %s name)" % ("variable" if reply.index == 2 else "units")
    return "%s refused: exception %d %s, index %s%s" % (
        reply.request or "request", reply.exception, reply.exception_name,
        "none" if reply.index == c.NO_PARAMETER else reply.index, what)


def command_events(client, args, out):
    event_id = 1
    client.subscribe_to_system_event(event_id, args.name)
    client.sync()
    refused = client.refusals()
    if refused:
        raise VelaLinkError(_refusal_text(refused[0]))
    start = time.monotonic()
    for reply in client.replies(seconds=args.seconds):
        if reply.id == 1:
            raise VelaLinkError(_refusal_text(reply))
        if reply.fields.get("event_id") != event_id:
            continue
        skip = ("group_id", "event_id")
        fields = " ".join("%s=%s" % (k, show(v)) for k, v in reply.fields.items() if k not in skip)
        out("%.3f\t%s\t%s\t%s" % (time.monotonic() - start, args.name, reply.name, fields))
    return 0


def command_send(client, args, out):
    event_id = 1
    try:
        data = int(args.data, 0) if args.data is not None else 0
    except ValueError:
        raise UsageError("data must be a number, not %r" % args.data) from None
    client.map_client_event_to_sim_event(event_id, args.name)
    # Group id 1 with flag 0x10: the group id is a priority, the highest.
    client.transmit_client_event(event_id, data, c.USER_OBJECT, group_id=1, flags=0x10)
    client.sync()
    refused = client.refusals()
    if refused:
        raise VelaLinkError(_refusal_text(refused[0]))
    out("sent\t%s\t%d" % (args.name, data))
    return 0


class UsageError(Exception):
    pass


def parser():
    p = argparse.ArgumentParser(prog="python3 -m velalink", description="A VelaLink client on the command line.")
    where = p.add_mutually_exclusive_group(required=True)
    where.add_argument("--port", type=int, help="the server's TCP port")
    where.add_argument("--host-output", metavar="FILE", help="a file holding the ports the host printed")
    p.add_argument("--address", default="127.0.0.1", choices=("127.0.0.1", "::1"), help="IPv4 or IPv6 loopback")
    p.add_argument("--timeout", type=float, default=10.0, help="seconds to wait for the server's answers")
    sub = p.add_subparsers(dest="command", required=True)
    sub.add_parser("info", help="the Open reply: the server's name and versions")
    w = sub.add_parser("watch", help="variables of the user aircraft, every second or on change")
    w.add_argument("variables", nargs="+", help='"<variable>" <units> pairs ("string" units: a text)')
    w.add_argument("--seconds", type=float, default=None, help="stop after this long (default: until Ctrl+C)")
    w.add_argument("--on-change", action="store_true", help="a line whenever a value changes, checked every frame")
    e = sub.add_parser("events", help="a system event as it happens")
    e.add_argument("name", help="a system event name, e.g. 1sec, Pause, ObjectAdded")
    e.add_argument("--seconds", type=float, default=None, help="stop after this long (default: until Ctrl+C)")
    s = sub.add_parser("send", help="send a client event to the user aircraft")
    s.add_argument("name", help="the simulator event's name (a name with a dot is a custom event)")
    s.add_argument("data", nargs="?", help="its data, a number")
    return p


def main(argv=None):
    args = parser().parse_args(argv)
    commands = {"info": command_info, "watch": command_watch, "events": command_events, "send": command_send}

    def out(line):
        print(line, flush=True)

    try:
        with Client(port_of(args), args.address, "python3 -m velalink", timeout=args.timeout) as client:
            return commands[args.command](client, args, out)
    except UsageError as error:
        print("velalink: %s" % error, file=sys.stderr)
        return 2
    except (VelaLinkError, OSError) as error:
        print("velalink: %s" % error, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130


if __name__ == "__main__":
    sys.exit(main())
