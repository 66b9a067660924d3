"""Hostile repeaters of one request at the bounds the protocol reference gives, for host.exe -SERVE (with vlload.py):
a session sends its request again and again, each followed by a Test, keeping a few outstanding, and reads every
reply; the Test's echo tells that the server is done with the request before it. Over loopback TCP from native
Linux clients.

The kinds (each `setup` once, then `request` repeated):
- search: a definition of 255 STRING256 datums (TITLE), RequestDataOnSimObjectType over 200000 m for every object,
  beside holders of many objects (AICreateNonATCAircraft in flight near the user's aircraft: the stand-ins' traffic);
  search_small: the same through a definition of 10 float64 datums;
- facilities: RequestFacilitiesList of the waypoints (the longest list), and of every kind in turn;
- ground: RequestGroundInfo over a grid of 100 points (10 x 10) and RequestGroundInfoOnSimObject once;
- definition: 1000 datums of STRING256 (TITLE) added to one definition, then the definition cleared;
- clientdata: a client-data definition of 8192 one-byte pieces, cleared again;
- areas: MapClientDataNameToID of a new name (the server's many areas: each a lookup among them).

Each reports the rounds (request and Test) it had answered in the window, a second, and the exceptions by code.
"""

import struct
import time

import vlload
from vlload import c

AREA_PIECES = 8192
REPLY_OBJECT_DATA_BY_TYPE = 9


def holder_setup(session, objects):
    """objects aircraft in flight near the user's aircraft, created by the session (they go when it ends)."""
    from velalink.client import init_position
    batch = b""
    for i in range(objects):
        position = init_position(52.45 + (i % 40) * 0.01, -1.55 + (i // 40) * 0.01, 4000.0, heading=(i * 7) % 360,
                                 airspeed=150)
        batch += session.request("AICreateNonATCAircraft", szContainerTitle="Vela Trainer", szTailNumber="H%d" % i,
                                 InitPos=position, RequestID=i + 1)
    session.sock.sendall(batch)


def holder_worker(port, sessions, objects, window, out):
    """sessions sessions each holding objects aircraft; reads what they are sent until the window ends."""
    import selectors
    held = []
    try:
        for i in range(sessions):
            s = vlload.Session(port, "holder %d" % i)
            holder_setup(s, objects)
            held.append(s)
        made = [0] * len(held)
        refused = 0
        deadline = time.monotonic() + 120
        for k, s in enumerate(held):
            while made[k] < objects and time.monotonic() < deadline:
                for reply_id, message in s.read():
                    if reply_id == 12:
                        made[k] += 1
                    elif reply_id == vlload.REPLY_EXCEPTION:
                        refused += 1
                        made[k] += 1
    except Exception as error:  # noqa: BLE001
        window.ready()
        out.put({"kind": "holder", "error": "set-up: %s" % error})
        return
    window.ready()
    selector = selectors.DefaultSelector()
    for s in held:
        s.sock.setblocking(False)
        selector.register(s.sock, selectors.EVENT_READ, s)
    closes = 0
    while time.monotonic() < window.end:
        for _, messages in vlload.readable(selector, 0.05):
            closes += messages is None
    out.put({"kind": "holder", "objects": sum(made) - refused, "refused": refused, "closes": closes})
    for s in held:
        s.sock.close()


def setup_bytes(session, kind):
    if kind == "search":
        vlload.data_setup(session, 255, requests=0, datum_type=c.DATUM_STRING256, names=[("TITLE", "")])
    elif kind == "search_small":
        vlload.data_setup(session, 10, requests=0)
    elif kind == "clientdata":
        session.sock.sendall(session.request("MapClientDataNameToID", szClientDataName="paths area", ClientDataID=1))


def round_bytes(session, kind, n):
    """One round of the kind (n: its number), without its Test."""
    r = session.request
    if kind in ("search", "search_small"):
        return r("RequestDataOnSimObjectType", RequestID=n, DefineID=1, dwRadiusMeters=200000,
                 type=c.OBJECT_KIND_ALL)
    if kind == "facilities":
        return r("RequestFacilitiesList", type=1, RequestID=n)
    if kind == "facilities_all":
        return b"".join(r("RequestFacilitiesList", type=t, RequestID=n) for t in range(5))
    if kind == "ground":
        return r("RequestGroundInfo", RequestID=n, minLat=52.0, minLon=-2.0, minAlt=0.0, maxLat=53.0, maxLon=-1.0,
                 maxAlt=10000.0, dwGridWidth=10, dwGridHeight=10, eLatLonFormat=1, eAltFormat=0,
                 eSourceFlags=0x70000)
    if kind == "ground_object":
        return r("RequestGroundInfoOnSimObject", RequestID=n, ObjectID=0, offLat=0.5, offsetLon=0.5,
                 offsetAlt=1000.0, dwGridWidth=10, dwGridHeight=10, eLatLonFormat=1, eAltFormat=0,
                 eSourceFlags=0x70000, Period=c.PERIOD_ONCE)
    if kind == "definition":
        define = 2 + n % 2
        return b"".join(r("AddToDataDefinition", DefineID=define, DatumName="TITLE", UnitsName="",
                          DatumType=c.DATUM_STRING256, fEpsilon=0.0, DatumID=c.NO_DATUM_ID)
                        for _ in range(255)) + r("ClearDataDefinition", DefineID=define)
    if kind == "clientdata":
        define = 2 + n % 2
        return b"".join(r("AddToClientDataDefinition", DefineID=define, dwOffset=i, dwSizeOrType=1, fEpsilon=0.0,
                          DatumID=c.NO_DATUM_ID) for i in range(AREA_PIECES // 4)) + \
            r("ClearClientDataDefinition", DefineID=define)
    if kind == "areas":
        return r("MapClientDataNameToID", szClientDataName="paths %d %d" % (id(session) % 1000, n),
                 ClientDataID=100 + n % 800)
    raise ValueError(kind)


def repeat_worker(port, kind, inflight, window, out):
    """Repeats the kind's round, each followed by a Test, inflight rounds outstanding; reads everything."""
    try:
        s = vlload.Session(port, "paths %s" % kind)
        setup_bytes(s, kind)
    except Exception as error:  # noqa: BLE001
        window.ready()
        out.put({"kind": kind, "error": "set-up: %s" % error})
        return
    s.sock.settimeout(0.5)
    window.ready()
    sent = done = counted = replies = 0
    codes = {}
    closed = False

    # A search's answers may come after the Test behind it (they go as the server's shares allow): its round
    # ends with its last answer, and every answer must come, in order.
    searching = kind in ("search", "search_small")
    expected, out_of_order = {}, 0

    def send_round():
        nonlocal sent
        sent += 1
        s.sock.sendall(round_bytes(s, kind, sent) + (b"" if searching else vlload.test_message(sent + 100000, sent)))

    while time.monotonic() < window.start - 1.0:
        time.sleep(0.01)
    for _ in range(inflight):
        send_round()
    while time.monotonic() < window.end:
        try:
            messages = s.read()
        except OSError as error:
            if isinstance(error, TimeoutError) or "timed out" in str(error):
                continue
            closed = True
            break
        now = time.monotonic()
        for reply_id, message in messages:
            last = False
            if reply_id == REPLY_OBJECT_DATA_BY_TYPE:
                request_id, entry, out_of = struct.unpack_from("<I12xII", message, 12)
                if entry != expected.get(request_id, 0) + 1 and out_of:
                    out_of_order += 1
                expected[request_id] = entry
                last = entry == out_of
                if last:
                    expected.pop(request_id, None)
            if reply_id == vlload.REPLY_TEST_ECHO or (searching and last):
                done += 1
                counted += now >= window.start
                send_round()
            if reply_id == REPLY_OBJECT_DATA_BY_TYPE and now >= window.start:
                replies += 1
            elif reply_id == vlload.REPLY_EXCEPTION:
                code = struct.unpack_from("<I", message, 12)[0]
                codes[code] = codes.get(code, 0) + 1
            elif reply_id != REPLY_OBJECT_DATA_BY_TYPE and reply_id != vlload.REPLY_TEST_ECHO and now >= window.start:
                replies += 1
    span = max(1e-9, window.end - window.start)
    out.put({"kind": kind, "rounds_per_second": counted / span, "replies_per_second": replies / span,
             "exception_codes": codes, "closes": int(closed), "exceptions": sum(codes.values()),
             "out_of_order": out_of_order, "rounds": done})
    s.sock.close()
