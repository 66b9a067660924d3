"""What one session can make, up to its bounds, kind by kind: each kind a list of request builders for a
vlload.Session. Shared by the session-end load test and the figures of bench/frames_bench.py."""

import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vlload  # noqa: E402
from velalink import constants as c  # noqa: E402
from velalink.client import init_position  # noqa: E402

USER = c.USER_OBJECT


def _guid(n):
    return struct.pack("<IHH8s", n, 0x1234, 0x5678, b"endkinds")


def data_definitions(s):
    """1000 definitions of 10 datums each (the session's 10000 datums)."""
    return [s.request("AddToDataDefinition", DefineID=d, DatumName=name, UnitsName=units, DatumType=c.DATUM_FLOAT64,
                      fEpsilon=0.0, DatumID=c.NO_DATUM_ID)
            for d in range(1, 1001) for name, units in vlload.DATUMS]


def periodic_requests(s):
    """One definition and 1000 requests of it once a second, each answered only once a day after its first."""
    return ([s.request("AddToDataDefinition", DefineID=1, DatumName="PLANE ALTITUDE", UnitsName="feet",
                       DatumType=c.DATUM_FLOAT64, fEpsilon=0.0, DatumID=c.NO_DATUM_ID)]
            + [s.request("RequestDataOnSimObject", RequestID=r, DefineID=1, ObjectID=USER, Period=c.PERIOD_SECOND,
                         Flags=c.FLAG_CHANGED, origin=0, interval=86400, limit=0) for r in range(1, 1001)])


_made = {"areas": False, "observers": 0}


def client_data(s):
    """1000 bound ids, 120 areas of 8192 bytes (near the server's 1 MiB of areas: made once, they stay until the
    server stops), 1000 definitions of 32 pieces (the session's 32768) and 1000 on-set requests of them."""
    out = []
    for i in range(1000):
        out.append(s.request("MapClientDataNameToID", szClientDataName="end kinds %d %d" % (os.getpid(), i),
                             ClientDataID=i + 1))
    if not _made["areas"]:
        _made["areas"] = True
        for i in range(120):
            out.append(s.request("CreateClientData", ClientDataID=i + 1, dwSize=8192, Flags=0))
    for d in range(1000):
        for p in range(32):
            out.append(s.request("AddToClientDataDefinition", DefineID=d + 1, dwOffset=p * 16, dwSizeOrType=16,
                                 fEpsilon=0.0, DatumID=c.NO_DATUM_ID))
    for r in range(1000):
        out.append(s.request("RequestClientData", ClientDataID=r % 120 + 1, RequestID=r + 1, DefineID=r + 1,
                             Period=c.PERIOD_ON_SET, Flags=c.FLAG_CHANGED, origin=0, interval=0, limit=0))
    return out


def client_events(s):
    """4096 events of custom names, in 20 notification groups of a priority each."""
    out = [s.request("MapClientEventToSimEvent", EventID=e, EventName="End.Kinds%d.E%d" % (os.getpid(), e))
           for e in range(4096)]
    out += [s.request("AddClientEventToNotificationGroup", GroupID=e % 20, EventID=e, bMaskable=0)
            for e in range(4096)]
    out += [s.request("SetNotificationGroupPriority", GroupID=g, uPriority=1 + g) for g in range(20)]
    return out


def input_maps(s):
    """4096 input definitions in 20 input groups, each group on."""
    out = [s.request("MapClientEventToSimEvent", EventID=1, EventName="End.KindsInput")]
    out += [s.request("MapInputEventToClientEvent", GroupID=i % 20,
                      szInputDefinition="joystick:%d:button:%d" % divmod(i, 256), DownEventID=1,
                      DownValue=0, UpEventID=0xFFFFFFFF, UpValue=0, bMaskable=0) for i in range(4096)]
    out += [s.request("SetInputGroupState", GroupID=g, dwState=1) for g in range(20)]
    return out


def subscriptions(s):
    """Every facility kind and every system event, each under ids of their own."""
    out = [s.request("SubscribeToFacilities", type=t, RequestID=100 + t) for t in range(5)]
    out += [s.request("SubscribeToSystemEvent", EventID=1000 + i, SystemEventName=name)
            for i, name in enumerate(c.SYSTEM_EVENTS)]
    out += [s.request("RequestSystemState", RequestID=200 + i, szState=name)
            for i, name in enumerate(["AircraftLoaded", "DialogMode", "FlightLoaded", "FlightPlan", "Sim"])]
    return out


def searches(s):
    """A definition of one text and searches by type whose answers wait (8192 at most)."""
    out = [s.request("AddToDataDefinition", DefineID=1, DatumName="TITLE", UnitsName="", DatumType=c.DATUM_STRING256,
                     fEpsilon=0.0, DatumID=c.NO_DATUM_ID)]
    out += [s.request("RequestDataOnSimObjectType", RequestID=r, DefineID=1, dwRadiusMeters=200000,
                      type=c.OBJECT_KIND_ALL) for r in range(1, 2001)]
    return out


def thermals(s):
    """256 thermals near the user's aircraft."""
    return [s.request("WeatherCreateThermal", RequestID=i, lat=52.45 + (i % 16) * 0.01, lon=-1.55 + (i // 16) * 0.01,
                      alt=1000.0, radius=500.0, height=2000.0, coreRate=3.0, coreTurbulence=0.5, sinkRate=1.0,
                      sinkTurbulence=0.5, coreSize=200.0, coreTransitionSize=50.0, sinkLayerSize=100.0,
                      sinkTransitionSize=50.0) for i in range(256)]


def views(s):
    """16 views open."""
    return [s.request("OpenView", szName="end view %d" % i, szTitle="end view %d" % i) for i in range(16)]


def cameras(s):
    """64 camera definitions with 4 instances each."""
    out = []
    for d in range(64):
        out.append(s.request("CreateCameraDefinition", guidCamera=_guid(d), ViewType=0, szTitle="end camera %d" % d))
        out += [s.request("CreateCameraInstance", guidCamera=_guid(d), szName="end instance %d %d" % (d, i),
                          dwObjectID=USER, RequestID=d * 4 + i) for i in range(4)]
    return out


def observers(s):
    """64 observers (they outlive the session: fresh names each time)."""
    _made["observers"] += 1
    return [s.request("CreateObserver", szName="end observer %d %d %d" % (os.getpid(), _made["observers"], i),
                      ObserverData=struct.pack("<3d7d", 52.45, -1.55, 1000.0, *([0.0] * 7))) for i in range(64)]


def effects(s):
    """256 effects."""
    return [s.request("CreateEffect", effectName="fx_smoke", TargetPosition=struct.pack("<3d", 52.45, -1.55, 100.0),
                      attachToSimObject=0, dwObjectID=0, RequestID=i, effectDuration=-1) for i in range(256)]


def stations(s):
    """64 weather stations."""
    return [s.request("WeatherCreateStation", RequestID=i, szICAO="Q%03d" % i, szName="end station %d" % i,
                      lat=52.0 + i * 0.01, lon=-1.5, alt=100.0) for i in range(64)]


def texts_and_menus(s):
    """32 queued texts, 16 menu items of 16 sub-items."""
    out = [s.request("Text", type=0, fTimeSeconds=60.0, EventID=i, cbUnitSize=6, pDataSet=b"hello\0")
           for i in range(32)]
    for m in range(16):
        out.append(s.request("MenuAddItem", szMenuItem="end item %d" % m, MenuEventID=m, dwData=0))
        out += [s.request("MenuAddSubItem", MenuEventID=m, szMenuItem="end sub %d" % k, SubMenuEventID=100 + k,
                          dwData=0) for k in range(16)]
    return out


def external_sims(s):
    """64 external simulations."""
    return [s.request("RegisterExternalSim", guidExternalSimID=_guid(1000 + i), CallbackMask=0, DefineID=0xFFFFFFFF)
            for i in range(64)]


def objects(s):
    """1000 simulated objects near the user's aircraft."""
    return [s.request("AICreateSimulatedObject", szContainerTitle="end kinds object %d" % i,
                      InitPos=init_position(52.45 + (i % 40) * 0.002, -1.55 + (i // 40) * 0.002, 3000.0),
                      RequestID=i + 1) for i in range(1000)]


KINDS = [("data definitions", data_definitions), ("periodic requests", periodic_requests),
         ("client data", client_data), ("client events", client_events), ("input maps", input_maps),
         ("subscriptions", subscriptions), ("searches", searches), ("thermals", thermals),
         ("views", views), ("cameras", cameras), ("observers", observers), ("effects", effects),
         ("stations", stations), ("texts and menus", texts_and_menus), ("external simulations", external_sims),
         ("objects", objects)]


def fill(session, requests, timeout=120.0):
    """Sends the requests in batches and waits for a Test's echo after them: the exceptions' codes (the
    session's refusals past its bounds) and how many other messages came."""
    marker = 0x5EED0000 + (session.send_id & 0xFFFF)
    for at in range(0, len(requests), 256):
        session.sock.sendall(b"".join(requests[at:at + 256]))
    session.send_id += 1
    session.sock.sendall(vlload.test_message(session.send_id, marker))
    refusals, others, deadline = {}, 0, time.monotonic() + timeout
    while time.monotonic() < deadline:
        for reply_id, message in session.read():
            if reply_id == vlload.REPLY_TEST_ECHO and struct.unpack_from("<I", message, 28)[0] == marker:
                return refusals, others
            if reply_id == vlload.REPLY_EXCEPTION:
                code = struct.unpack_from("<I", message, 12)[0]
                refusals[code] = refusals.get(code, 0) + 1
            else:
                others += 1
    raise TimeoutError("no echo after %d requests" % len(requests))
