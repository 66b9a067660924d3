"""What the command-line tool and the web watcher share: where the host is, connecting with a useful message,
checking a variable's name against the host, and printing values with the digits their units need."""

import math
import re

from . import constants as c
from .client import Client, ConnectFailed, Timeout, VelaLinkError

TEXT_UNITS = ("string", "text")  # units that make a text datum (read as 256 characters)
# The units the host knows (clients/PROTOCOL.md, "Units"), one unit a row, the name offered first; a test holds
# them to the reference, which the host's own test holds to its table.
UNITS = (
    ("feet", "foot", "ft"), ("meters", "meter", "metre", "metres", "m"),
    ("kilometers", "kilometer", "kilometre", "kilometres", "km"),
    ("nautical miles", "nautical mile", "nmile", "nmiles", "nm"),
    ("degrees", "degree", "deg"), ("radians", "radian", "rad"),
    ("knots", "knot", "kt", "kts"), ("feet per minute", "foot per minute", "ft/min", "fpm"),
    ("feet per second", "foot per second", "ft/s"), ("meters per second", "meter per second", "metres per second", "m/s"),
    ("kilometers per hour", "kilometer per hour", "km/h", "kph"), ("miles per hour", "mile per hour", "mph"),
    ("feet per second squared", "ft/s2"), ("meters per second squared", "metres per second squared", "m/s2"),
    ("degrees per second", "degree per second", "deg/s"), ("radians per second", "radian per second", "rad/s"),
    ("degrees per second squared", "deg/s2"), ("radians per second squared", "rad/s2"),
    ("number", "numbers", "bool", "boolean", "enum", "scalar"), ("percent", "percentage"),
    ("seconds", "second", "sec", "secs", "s"), ("minutes", "minute", "min", "mins"), ("hours", "hour", "hr", "hrs"),
    ("days", "day"), ("celsius", "degree celsius", "degrees celsius"),
    ("millibars", "millibar", "mbar", "hectopascal", "hectopascals", "hpa"),
    ("inches of mercury", "inch of mercury", "inhg"),
    ("gallons", "gallon", "gal"),
    ("liters", "liter", "litre", "litres", "l"),
)
OFFERED_UNITS = tuple(row[0] for row in UNITS) + ("bool", "string")
HOST_HINT = "is the host serving? start one with: bash demo.sh --host-only -SERVE, and give the port it prints"

# Names the server takes without a simulation variable behind them (clients/PROTOCOL.md, AddToDataDefinition).
AI_PROPERTIES = ("AI Desired Speed", "AI Waypoint List", "AI Current Waypoint", "AI Desired Heading",
                 "AI GroundTurnSpeed", "AI GroundTurnTime", "AI GroundCruiseSpeed", "AI Traffic IsIFR",
                 "AI Traffic FromAirport", "AI Traffic ToAirport", "AI Traffic ETD", "AI Traffic ETA",
                 "AI Traffic State", "AI Traffic Current Airport", "AI Traffic Assigned Runway",
                 "AI Traffic Assigned Parking")
SPECIAL_NAMES = ("Initial Position", "Marker State", "$Plane Alt Above Ground$")
# The global data the host's world holds (clients/PROTOCOL.md, "The host's world"); case is ignored, as there.
GLOBAL_DATA = ("ZULU TIME", "SIMULATION RATE", "REALISM", "PILOT NAME")
# A simulation variable with an index above 1000 is refused (exception 7, index 2); any other name is taken.
PROBE_INDEX = 1001

# Decimals a value needs in its units: a centimetre, a hundredth of a knot or of a degree of heading...
_DECIMALS = {
    "meter": 2, "meters": 2, "metre": 2, "metres": 2, "m": 2, "foot": 2, "feet": 2, "ft": 2,
    "kilometer": 5, "kilometers": 5, "kilometre": 5, "kilometres": 5, "km": 5,
    "nautical mile": 5, "nautical miles": 5, "nmile": 5, "nmiles": 5, "nm": 5,
    "degree": 2, "degrees": 2, "deg": 2, "radian": 4, "radians": 4, "rad": 4,
    "percent": 2, "percentage": 2,
}
# ... and an angle that is a place on the earth: 6 decimals of a degree are about 0.1 m of latitude.
_POSITION_DECIMALS = {"degree": 6, "degrees": 6, "deg": 6, "radian": 8, "radians": 8, "rad": 8}
_POSITION = re.compile(r"\b(LATITUDE|LONGITUDE)\b", re.IGNORECASE)
_SPEED = re.compile(r"per (second|minute|hour)|/s|/min|/h|^(knots?|kts?|kph|mph|fpm)$")
# Angles that go round (0 to 360 degrees, 0 to 2 pi radians): a plot shows the whole circle and breaks at north.
_BEARING = re.compile(r"\bHEADING\b", re.IGNORECASE)


def decimals_for(units, name=""):
    """The digits after the point a value of this variable in these units needs; None: as few as show the number
    (at most 10 significant: a float's rounding noise goes)."""
    units = units.strip().lower()
    if units in _POSITION_DECIMALS and _POSITION.search(name):
        return _POSITION_DECIMALS[units]
    if units in _DECIMALS:
        return _DECIMALS[units]
    if _SPEED.search(units):
        return 3 if "squared" in units or units.endswith("2") else 2
    return None


def circle_of(name, units):
    """The full turn of a variable that goes round (a heading: 360 in degrees), or None."""
    units = units.strip().lower()
    if not _BEARING.search(name):
        return None
    if units in ("degree", "degrees", "deg"):
        return 360.0
    if units in ("radian", "radians", "rad"):
        return 2 * math.pi
    return None


def format_value(value, units="", name=""):
    """A value as a person reads it: 5075.375000000002 feet is 5075.38, a bool 1, a text as it is."""
    if isinstance(value, str):
        return value
    if isinstance(value, float):
        if not math.isfinite(value):
            return repr(value)
        places = decimals_for(units, name)
        text = ("%.*f" % (places, value)) if places is not None else ("%.10g" % value)
        return "0" + text[2:] if text.startswith("-0") and float(text) == 0 else text
    if isinstance(value, tuple):
        return ",".join(format_value(v, units, name) for v in value)
    if isinstance(value, bytes):
        return value.hex()
    return str(value)


def ports_printed(path):
    """The TCP ports a host printed ("VelaLink_Port_IPv4 = n"), by address family."""
    ports = {}
    with open(path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            found = re.search(r"VelaLink_Port_IPv([46]) = (\d+)", line)
            if found and int(found.group(2)):
                ports[found.group(1)] = int(found.group(2))
    return ports


def port_of(port, host_output, address):
    if port is not None:
        return port
    try:
        ports = ports_printed(host_output)
    except OSError as error:
        raise VelaLinkError("cannot read %s: %s; %s" % (host_output, error.strerror or error, HOST_HINT)) from None
    family = "6" if ":" in address else "4"
    if family not in ports:
        raise VelaLinkError("%s holds no IPv%s port the host printed; %s" % (host_output, family, HOST_HINT))
    return ports[family]


def connect(port, address, timeout, name="python3 -m velalink"):
    """A session with the host; a failure names the address, the port and what to check."""
    try:
        return Client(port, address, name, timeout=timeout)
    except Timeout:
        raise VelaLinkError("no Open reply from %s port %d within %g s (is it a VelaLink server?)" % (
            address, port, timeout)) from None
    except ConnectFailed as error:
        raise VelaLinkError("%s; %s" % (error, hint(address))) from None


def hint(address):
    """What to check when nothing answers: the host serves each address family on a port of its own."""
    if ":" in address:
        return ("the host serves IPv6 on a port of its own: give the port of its VelaLink_Port_IPv6 line (the "
                "IPv4 port answers on 127.0.0.1 only), or --host-output with the file of its lines; " + HOST_HINT)
    return HOST_HINT


def is_known_name(name):
    """The AI property, special and global-data names, which are no simulation variables but which the server
    serves."""
    lowered = name.lower()
    return any(lowered == known.lower() for known in AI_PROPERTIES + SPECIAL_NAMES + GLOBAL_DATA)


def is_simulation_variable(client, name, define_id):
    """Asks the host whether name is one of its simulation variables: the same name with an index above 1000 is
    refused only for those. define_id is a scratch definition, left as it was."""
    base = re.sub(r":\d+$", "", name)
    send_id = client.send("AddToDataDefinition", DefineID=define_id, DatumName="%s:%d" % (base, PROBE_INDEX),
                          UnitsName="", DatumType=c.DATUM_FLOAT64, DatumID=c.NO_DATUM_ID)
    client.sync()
    refused = client.refusals({send_id})
    if refused:
        return refused[0].exception == 7 and refused[0].index == 2, refused[0]
    client.send("ClearDataDefinition", DefineID=define_id)
    return False, None


def unknown_name_text(name):
    return ('"%s" is not a variable the host knows (no simulation variable, global datum, AI property or special '
            'name: the server would read it as a property of the object, 0 when the object has none)' % name)


def refusal_text(reply, what=None):
    """An exception reply as one line: the request, the exception, its index and what it means here."""
    return "%s refused: exception %d %s, index %s%s" % (
        reply.request or "request", reply.exception, reply.exception_name,
        "none" if reply.index == c.NO_PARAMETER else reply.index, " (%s)" % what if what else "")


def definition_refusal(reply):
    """What a refused AddToDataDefinition means, by its index."""
    if reply.request == "AddToDataDefinition" and reply.exception == 7:
        return {2: "unknown variable name, or an index above 1000",
                3: "unknown units name; the host knows %s" % ", ".join(OFFERED_UNITS[:-2])}.get(reply.index)
    return None
