"""python3 -m velalink: a VelaLink client on the command line.

    python3 -m velalink --port 50123 info
    python3 -m velalink --host-output host.txt watch "PLANE ALTITUDE" feet "AIRSPEED TRUE" knots --seconds 10
    python3 -m velalink --port 50123 --address ::1 events 1sec --seconds 5
    python3 -m velalink --port 50123 send my.custom.event 42
    python3 -m velalink --host-output host.txt web --listen 127.0.0.1:8080

Output is plain lines, fields separated by tabs; errors go to stderr as one "velalink: ..." line with exit status 1
(2 for bad usage).
"""

import argparse
import math
import os
import sys
import time

from . import constants as c
from .client import VelaLinkError
from .tool import (TEXT_UNITS, connect, definition_refusal, format_value, is_known_name, is_simulation_variable,
                   port_of, refusal_text, unknown_name_text)

U32_MAX = 0xFFFFFFFF
PROBE_DEFINE_ID = 0xFFFF0000  # the scratch definition of the name check


class UsageError(Exception):
    pass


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
    names, units = pairs[::2], pairs[1::2]
    try:
        if not args.any_name:
            # A name the host does not know would read 0 every time, like a real zero: refused here.
            for name in names:
                if not is_known_name(name) and not is_simulation_variable(client, name, PROBE_DEFINE_ID)[0]:
                    raise VelaLinkError(unknown_name_text(name) + "; --any-name watches it anyway")
        define_id, request_id = 1, 1
        for name, unit in zip(names, units):
            if unit.lower() in TEXT_UNITS:
                client.add_to_data_definition(define_id, name, "", c.DATUM_STRING256)
            else:
                client.add_to_data_definition(define_id, name, unit, c.DATUM_FLOAT64)
    except ValueError as error:
        raise UsageError(str(error)) from None
    # Checked before the first answer: an unknown variable or units name is refused by field.
    client.sync()
    refused = client.refusals()
    if refused:
        raise VelaLinkError("; ".join(refusal_text(r, definition_refusal(r)) for r in refused))
    period, flags = (c.PERIOD_VISUAL_FRAME, c.FLAG_CHANGED) if args.on_change else (c.PERIOD_SECOND, 0)
    client.request_data_on_sim_object(request_id, define_id, c.USER_OBJECT, period, flags)
    out("\t".join(["time"] + ["%s (%s)" % pair for pair in zip(names, units)]))
    start, shown = time.monotonic(), None
    for reply in client.replies(seconds=args.seconds):
        if reply.id == 1:
            raise VelaLinkError(refusal_text(reply))
        if reply.id == 8 and reply.request_id == request_id:
            texts = [format_value(v, u, n) for v, u, n in zip(client.values(reply), units, names)]
            # On change: a change below the digits shown makes no line.
            if not args.on_change or texts != shown:
                out("\t".join(["%.3f" % (time.monotonic() - start)] + texts))
            shown = texts
    return 0


def command_events(client, args, out):
    event_id = 1
    try:
        client.subscribe_to_system_event(event_id, args.name)
    except ValueError as error:
        raise UsageError(str(error)) from None
    client.sync()
    refused = client.refusals()
    if refused:
        raise VelaLinkError(refusal_text(refused[0], "no system event of that name" if refused[0].exception == 7
                                         else None))
    start = time.monotonic()
    for reply in client.replies(seconds=args.seconds):
        if reply.id == 1:
            raise VelaLinkError(refusal_text(reply))
        if reply.fields.get("event_id") != event_id:
            continue
        skip = ("group_id", "event_id")
        fields = " ".join("%s=%s" % (k, format_value(v)) for k, v in reply.fields.items() if k not in skip)
        out("%.3f\t%s\t%s\t%s" % (time.monotonic() - start, args.name, reply.name, fields))
    return 0


def command_send(client, args, out):
    event_id = 1
    try:
        client.map_client_event_to_sim_event(event_id, args.name)
    except ValueError as error:
        raise UsageError(str(error)) from None
    # Group id 1 with flag 0x10: the group id is a priority, the highest.
    client.transmit_client_event(event_id, args.data, c.USER_OBJECT, group_id=1, flags=0x10)
    client.sync()
    refused = client.refusals()
    if refused:
        what = None
        if refused[0].request == "MapClientEventToSimEvent" and refused[0].exception == 7 and "." not in args.name:
            what = "no simulator event of that name; a custom event name needs a dot, e.g. my.%s" % args.name
        raise VelaLinkError(refusal_text(refused[0], what))
    out("sent\t%s\t%d" % (args.name, args.data))
    return 0


def _number(text, kind):
    try:
        return kind(text, 0) if kind is int else kind(text)
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not a number" % text) from None


def port_number(text):
    value = _number(text, int)
    if not 1 <= value <= 65535:
        raise argparse.ArgumentTypeError("a port is 1 to 65535, not %s" % text)
    return value


def seconds(text):
    value = _number(text, float)
    if not (math.isfinite(value) and value > 0):
        raise argparse.ArgumentTypeError("seconds above 0, not %s" % text)
    return value


def history_seconds(text):
    value = _number(text, float)
    if not (math.isfinite(value) and 10 <= value <= 3600):
        raise argparse.ArgumentTypeError("a plot shows 10 to 3600 seconds, not %s" % text)
    return value


def u32(text):
    value = _number(text, int)
    if not 0 <= value <= U32_MAX:
        raise argparse.ArgumentTypeError("the data is 0 to 4294967295 (32 bits), not %s" % text)
    return value


def listen_address(text):
    """"host:port", "[v6]:port" or ":port" (port 0: any free port); the loopback unless a host is given."""
    host, colon, port = text.rpartition(":")
    if not colon:
        host, port = "", text
    host = host.strip("[]") or "127.0.0.1"
    value = _number(port, int)
    if not 0 <= value <= 65535:
        raise argparse.ArgumentTypeError("a listening port is 0 to 65535, not %s" % port)
    return host, value


class Parser(argparse.ArgumentParser):
    """Bad usage is one "velalink:" line and exit status 2."""

    def error(self, message):
        self.exit(2, "velalink: %s (see %s --help)\n" % (message, self.prog))


def parser():
    p = Parser(prog="python3 -m velalink", description="A VelaLink client on the command line.")
    where = p.add_mutually_exclusive_group(required=True)
    where.add_argument("--port", type=port_number, help="the server's TCP port")
    where.add_argument("--host-output", metavar="FILE", help="a file holding the ports the host printed")
    p.add_argument("--address", default="127.0.0.1", choices=("127.0.0.1", "::1"), help="IPv4 or IPv6 loopback")
    p.add_argument("--timeout", type=seconds, default=10.0, help="seconds to wait for the server's answers")
    sub = p.add_subparsers(dest="command", required=True, parser_class=Parser)
    sub.add_parser("info", help="the Open reply: the server's name and versions")
    w = sub.add_parser("watch", help="variables of the user aircraft, every second or on change")
    w.add_argument("variables", nargs="+", help='"<variable>" <units> pairs ("string" units: a text)')
    w.add_argument("--seconds", type=seconds, default=None, help="stop after this long (default: until Ctrl+C)")
    w.add_argument("--on-change", action="store_true", help="a line whenever a value changes, checked every frame")
    w.add_argument("--any-name", action="store_true",
                   help="watch names that are no simulation variable too (global data, properties of the object)")
    e = sub.add_parser("events", help="a system event as it happens")
    e.add_argument("name", help="a system event name, e.g. 1sec, Pause, ObjectAdded")
    e.add_argument("--seconds", type=seconds, default=None, help="stop after this long (default: until Ctrl+C)")
    s = sub.add_parser("send", help="send a client event to the user aircraft")
    s.add_argument("name", help="the simulator event's name (a name with a dot is a custom event)")
    s.add_argument("data", nargs="?", type=u32, default=0, help="its data, a number from 0 to 4294967295")
    web = sub.add_parser("web", help="a page to watch variables, events and exceptions in a browser")
    web.add_argument("--listen", type=listen_address, default=("127.0.0.1", 8080), metavar="HOST:PORT",
                     help="where the page is served (default 127.0.0.1:8080; port 0: any free port)")
    web.add_argument("--allow-host", action="append", metavar="NAME[:PORT]",
                     help="a name the page may be opened by besides the loopback names (repeatable)")
    web.add_argument("--history", type=history_seconds, default=60.0, metavar="SECONDS",
                     help="the time a plot shows, 10 to 3600 seconds (default 60)")
    return p


def main(argv=None):
    args = parser().parse_args(argv)
    if args.command == "web":
        from .web import serve
        return serve(args)
    commands = {"info": command_info, "watch": command_watch, "events": command_events, "send": command_send}

    def out(line):
        print(line, flush=True)

    try:
        with connect(port_of(args.port, args.host_output, args.address), args.address, args.timeout) as client:
            return commands[args.command](client, args, out)
    except UsageError as error:
        print("velalink: %s" % error, file=sys.stderr)
        return 2
    except BrokenPipeError:
        # The reader went away (| head): stop quietly, as a program ended by SIGPIPE does.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 141
    except (VelaLinkError, OSError) as error:
        print("velalink: %s" % error, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130


if __name__ == "__main__":
    sys.exit(main())
