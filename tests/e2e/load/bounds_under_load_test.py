#!/usr/bin/env python3
"""Hostile sessions sitting at every bound at once leave the frames and the honest clients alone: host.exe -SERVE
at 60 frames a second under Wine, native Linux clients over loopback TCP (vlload.py).

    bounds_under_load_test.py <wine-root> <host.exe> <run-test.sh>

HOSTILE sessions fill every kind of thing a session can make to its bounds (session_end_kinds.py, the objects
past what all sessions may have), then keep sending, as fast as they are answered, one request past each
family's bound (each refused with exception 11 and its own send id) and a few that are accepted and freed again
(a definition cleared and made again, a request stopped and asked for again, client-data pieces cleared and added
again), so that the counts over all sessions move all the time. Beside them HONEST clients each take 10 datums
every visual frame. The host's frames a second and the honest clients' replies a second stay within 0.9 of what
they are with the honest clients alone, and their longest wait stays within a few frames of what the machine
made. After the hostile sessions end, as many fresh sessions make the same things again and are refused exactly
as often: the counts over all sessions came back.
"""

import os
import selectors
import struct
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_end_kinds as kinds  # noqa: E402
import vlload  # noqa: E402
from velalink import constants as c  # noqa: E402

WINE_ROOT = HOST_EXE = RUNNER = None
HOSTILE, HONEST = 3, 3
WINDOW = 6.0
TOO_MANY = 11
# Observers outlive their session and searches' answers are given away as they go: neither sits at a bound.
KINDS = [(name, build) for name, build in kinds.KINDS if name not in ("observers", "searches")]


def guid(n, salt):
    """A GUID of the session's own (salt): each session makes its own cameras and external simulations."""
    return struct.pack("<IHH8s", n, salt, 0x5678, b"hostile!")


def icao(n, salt):
    """A four-letter ICAO of the session's own (salt)."""
    k = salt * 6000 + n
    return "".join(chr(ord("A") + (k // 26 ** i) % 26) for i in range(4))


def own_names(s, kind, build, salt):
    """The kind's requests (KINDS), with the names another session would make too (camera GUIDs, station ICAOs,
    external simulations' GUIDs) made the session's own."""
    if kind == "cameras":
        out = []
        for d in range(64):
            out.append(s.request("CreateCameraDefinition", guidCamera=guid(d, salt), ViewType=0,
                                 szTitle="hostile camera %d %d" % (salt, d)))
            out += [s.request("CreateCameraInstance", guidCamera=guid(d, salt), szName="instance %d %d" % (d, i),
                              dwObjectID=c.USER_OBJECT, RequestID=d * 4 + i) for i in range(4)]
        return out
    if kind == "stations":
        return [s.request("WeatherCreateStation", RequestID=i, szICAO=icao(i, salt), szName="station %d" % i,
                          lat=52.0 + i * 0.01, lon=-1.5, alt=100.0) for i in range(64)]
    if kind == "client data":
        # Its 1000 definitions of 32 pieces, and the 768 more of the session's 32768.
        return build(s) + [s.request("AddToClientDataDefinition", DefineID=1 + p // 32, dwOffset=512 + p % 32 * 16,
                                     dwSizeOrType=16, fEpsilon=0.0, DatumID=c.NO_DATUM_ID) for p in range(768)]
    if kind == "external simulations":
        return [s.request("RegisterExternalSim", guidExternalSimID=guid(1000 + i, salt), CallbackMask=0,
                          DefineID=0xFFFFFFFF) for i in range(64)]
    return build(s)


def past_bounds(s, salt):
    """(family, request) of one request past each family's bound of a session filled by fill_all, each refused
    with exception 11."""
    return [
        ("datums", s.request("AddToDataDefinition", DefineID=1, DatumName="PLANE ALTITUDE", UnitsName="feet",
                             DatumType=c.DATUM_FLOAT64, fEpsilon=0.0, DatumID=c.NO_DATUM_ID)),
        ("periodic requests", s.request("RequestDataOnSimObject", RequestID=5000, DefineID=1, ObjectID=c.USER_OBJECT,
                                        Period=c.PERIOD_SECOND, Flags=0, origin=0, interval=86400, limit=0)),
        ("client-data ids", s.request("MapClientDataNameToID", szClientDataName="hostile %d" % salt,
                                      ClientDataID=5000)),
        ("client-data pieces", s.request("AddToClientDataDefinition", DefineID=1, dwOffset=1024, dwSizeOrType=16,
                                         fEpsilon=0.0, DatumID=c.NO_DATUM_ID)),
        ("client events", s.request("MapClientEventToSimEvent", EventID=5000, EventName="Hostile.Past%d" % salt)),
        ("input definitions", s.request("MapInputEventToClientEvent", GroupID=0,
                                        szInputDefinition="joystick:16:button:0", DownEventID=1, DownValue=0,
                                        UpEventID=0xFFFFFFFF, UpValue=0, bMaskable=0)),
        ("thermals", s.request("WeatherCreateThermal", RequestID=5000, lat=52.6, lon=-1.6, alt=1000.0, radius=500.0,
                               height=2000.0, coreRate=3.0, coreTurbulence=0.5, sinkRate=1.0, sinkTurbulence=0.5,
                               coreSize=200.0, coreTransitionSize=50.0, sinkLayerSize=100.0, sinkTransitionSize=50.0)),
        ("views", s.request("OpenView", szName="hostile view", szTitle="hostile view")),
        ("camera definitions", s.request("CreateCameraDefinition", guidCamera=guid(5000, salt), ViewType=0,
                                         szTitle="hostile camera %d" % salt)),
        ("camera instances", s.request("CreateCameraInstance", guidCamera=guid(0, salt), szName="hostile instance",
                                       dwObjectID=c.USER_OBJECT, RequestID=5000)),
        ("effects", s.request("CreateEffect", effectName="fx_smoke",
                              TargetPosition=struct.pack("<3d", 52.45, -1.55, 100.0), attachToSimObject=0,
                              dwObjectID=0, RequestID=5000, effectDuration=-1)),
        ("stations", s.request("WeatherCreateStation", RequestID=5000, szICAO=icao(5000, salt),
                               szName="hostile station", lat=52.0, lon=-1.4, alt=100.0)),
        ("external simulations", s.request("RegisterExternalSim", guidExternalSimID=guid(5000, salt), CallbackMask=0,
                                           DefineID=0xFFFFFFFF)),
        ("objects", s.request("AICreateSimulatedObject", szContainerTitle="hostile object",
                              InitPos=kinds.init_position(52.5, -1.5, 3000.0), RequestID=5000)),
    ]


def made_and_freed(s):
    """Requests within the bounds that free what they make again: a definition of 10 datums cleared and made
    again, a request stopped and asked for again, a client-data definition of 32 pieces cleared and made again."""
    out = [s.request("ClearDataDefinition", DefineID=1000)]
    out += [s.request("AddToDataDefinition", DefineID=1000, DatumName=name, UnitsName=units,
                      DatumType=c.DATUM_FLOAT64, fEpsilon=0.0, DatumID=c.NO_DATUM_ID) for name, units in vlload.DATUMS]
    out += [s.request("RequestDataOnSimObject", RequestID=1000, DefineID=1, ObjectID=c.USER_OBJECT, Period=period,
                      Flags=0, origin=0, interval=86400, limit=0) for period in (c.PERIOD_NEVER, c.PERIOD_SECOND)]
    out.append(s.request("ClearClientDataDefinition", DefineID=1000))
    out += [s.request("AddToClientDataDefinition", DefineID=1000, dwOffset=p * 16, dwSizeOrType=16, fEpsilon=0.0,
                      DatumID=c.NO_DATUM_ID) for p in range(32)]
    return out


def send_id_of(request):
    return struct.unpack_from("<I", request, 12)[0]


def fill_all(session, salt):
    """Every kind of KINDS to the session's bounds, without client-data areas (the server's bytes of areas are
    never given back): the codes of its refusals, counted (the system events' ids 1000 to 1039 are client event
    ids already: 40 refusals of exception 9 in every session)."""
    kinds._made["areas"] = True
    requests = []
    for kind, build in KINDS:
        requests += own_names(session, kind, build, salt)
    refusals, _ = kinds.fill(session, requests)
    return refusals


def hostile_worker(port, index, window, out):
    """A session at every bound sending past_bounds and made_and_freed in rounds, each after the last's echo."""
    try:
        s = vlload.Session(port, "hostile %d" % index)
        filled = fill_all(s, index + 1)
    except Exception as error:  # noqa: BLE001 - reported, not raised across processes
        window.ready()
        out.put({"kind": "hostile", "error": "set-up: %s" % error})
        return
    window.ready()
    rounds = refused = sent = 0
    wrong = {}  # family: what a request past its bound got in place of exception 11 (the last seen), and how often
    unasked = []  # exceptions naming no request past a bound
    s.sock.setblocking(False)
    selector = selectors.DefaultSelector()
    selector.register(s.sock, selectors.EVENT_READ, s)
    while time.monotonic() < window.end:
        refused_ids = {}
        batch = b""
        for family, request in past_bounds(s, index + 1):
            refused_ids[send_id_of(request)] = family
            batch += request
            sent += 1
        requests = made_and_freed(s)
        accepted = {send_id_of(request): struct.unpack_from("<I", request, 8)[0] for request in requests}
        batch += b"".join(requests)
        s.send_id += 1
        marker = 0x0BAD0000 + (rounds & 0xFFFF)
        batch += vlload.test_message(s.send_id, marker)
        s.sock.setblocking(True)
        s.sock.sendall(batch)
        s.sock.setblocking(False)
        echoed = False
        deadline = time.monotonic() + 60.0
        while not echoed and time.monotonic() < deadline:
            for _, messages in vlload.readable(selector, 0.05):
                if messages is None:
                    out.put({"kind": "hostile", "error": "the hostile session was closed"})
                    return
                for reply_id, message in messages:
                    if reply_id == vlload.REPLY_TEST_ECHO and struct.unpack_from("<I", message, 28)[0] == marker:
                        echoed = True
                    elif reply_id == vlload.REPLY_EXCEPTION:
                        code, send_id, at = struct.unpack_from("<IIi", message, 12)
                        family = refused_ids.pop(send_id, None)
                        if family and code == TOO_MANY and at == -1:
                            refused += 1
                        elif family:
                            seen = wrong.setdefault(family, ["", 0])
                            seen[0], seen[1] = "%d/%d" % (code, at), seen[1] + 1
                        elif len(unasked) < 10:
                            unasked.append("%d/%d of request 0x%X in round %d" % (code, at, accepted.get(send_id, 0),
                                                                                 rounds))
        if not echoed:
            out.put({"kind": "hostile", "error": "a round was not answered within 60 s"})
            return
        for family in refused_ids.values():
            seen = wrong.setdefault(family, ["", 0])
            seen[0], seen[1] = "accepted", seen[1] + 1
        rounds += 1
    out.put({"kind": "hostile", "filled": filled, "rounds": rounds, "sent": sent, "refused": refused, "wrong": wrong,
             "unasked": unasked})
    s.sock.close()


def summed(counts):
    """The sum of dicts of counts by exception code."""
    out = {}
    for count in counts:
        for code, n in count.items():
            out[code] = out.get(code, 0) + n
    return out


class BoundsUnderLoad(unittest.TestCase):
    def test_sessions_at_every_bound_leave_the_frames_and_the_honest_clients_alone_and_give_their_totals_back(self):
        host = vlload.Host(WINE_ROOT, HOST_EXE, RUNNER, "bounds_under_load").ready()
        waits = vlload.RunWaitSampler(host).start()
        try:
            honest = vlload.periodic_plan(HONEST, 10)
            # A busy machine can hold up the host or the clients' processes for part of a window: the frames and
            # the honest clients are judged against the honest clients alone just before, and a window that falls
            # short is measured again, up to three times (alone, then beside sessions filled afresh).
            first = None
            for attempt in (1, 2, 3):
                start, end, reports = vlload.run_clients(host.port, honest, WINDOW)
                self.assertEqual(vlload.errors(reports), [])
                alone_fps = host.frames_per_second(start, end + 0.5)
                alone = vlload.merge_periodic(reports)

                plan = honest + [(hostile_worker, (i,)) for i in range(HOSTILE)]
                began = time.monotonic()
                start, end, reports = vlload.run_clients(host.port, plan, WINDOW)
                self.assertEqual(vlload.errors(reports), [])
                fps = host.frames_per_second(start, end + 0.5)
                watched = vlload.merge_periodic(reports)
                hostile = [r for r in reports if r["kind"] == "hostile"]
                unheld, what, took, held = vlload.longest_unheld_work(host, waits, start, end)
                print("  window %d: honest clients alone: host %.1f frames/s, slowest %.1f replies/s, longest gap %.1f "
                      "frames" % (attempt, alone_fps, alone["slowest"], alone["gap_frames"]), flush=True)
                print("  window %d: beside %d sessions at their bounds (set up in %.1f s): host %.1f frames/s, slowest "
                      "%.1f replies/s, longest gap %.1f frames (their own longest stall %.1f); the longest client "
                      "work %s %d us, less the machine's hold on the host %d us; load average %.2f"
                      % (attempt, HOSTILE, start - began, fps, watched["slowest"], watched["gap_frames"],
                         watched["stall_frames"], what, took, unheld, os.getloadavg()[0]), flush=True)
                for r in hostile:
                    print("  hostile: %s" % r, flush=True)
                self.assertEqual(watched["lost"], 0)
                self.assertEqual(watched["exceptions"], 0, "an honest client was refused")
                for r in hostile:
                    self.assertGreater(r["rounds"], 0, r)
                    self.assertEqual(r["wrong"], {}, "requests past a bound not refused with 11 and their send id")
                    self.assertEqual(r["unasked"], [], "exceptions of requests within the bounds")
                    self.assertEqual(r["refused"], r["sent"], r)
                first = first or summed(r["filled"] for r in hostile)  # the host's first fill, with nothing leaving
                stall = host.machine_stall_frames(start, end + 0.5) + watched["stall_frames"]
                if (fps >= 0.9 * alone_fps and watched["slowest"] >= 0.9 * alone["slowest"]
                        and watched["gap_frames"] < 10.0 + stall):
                    break
                time.sleep(2.0)  # what the hostile sessions left goes before they are made again
            self.assertGreaterEqual(fps, 0.9 * alone_fps, "the host's frames a second beside the hostile sessions")
            self.assertGreaterEqual(watched["slowest"], 0.9 * alone["slowest"],
                                    "the honest clients' replies a second beside the hostile sessions")
            host.assert_watcher_gap(self, watched, start, end + 0.5)
            self.assertGreater(first.get(TOO_MANY, 0), 0, "the objects past what all sessions may have: %s" % first)

            # The hostile sessions ended with their processes: as many fresh ones make the same things again, and
            # are refused as often (what an ended session leaves goes on the frames after its end).
            again = None
            for attempt in range(5):
                time.sleep(2.0)
                sessions = [vlload.Session(host.port, "again %d" % i) for i in range(HOSTILE)]
                again = summed(fill_all(s, 10 + i) for i, s in enumerate(sessions))
                for s in sessions:
                    s.sock.close()
                print("  made again (attempt %d): refused %s, the first time %s" % (attempt + 1, again, first),
                      flush=True)
                if again == first:
                    break
            self.assertEqual(again, first, "refusals of the same things made again after the hostile sessions ended")
        finally:
            waits.stop()
            host.close()


if __name__ == "__main__":
    WINE_ROOT, HOST_EXE, RUNNER = sys.argv[1:4]
    result = unittest.main(argv=sys.argv[:1] + sys.argv[4:], exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
