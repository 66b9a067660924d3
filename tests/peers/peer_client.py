#!/usr/bin/env python3
"""peer_client.py <velalink package folder> <steps as JSON>

The remote peers of allowed_peers_test.py: run in a network namespace of their own (ip netns exec), each step
connects from one of the namespace's addresses (its "source") to the server and reports what it met. Prints the
results as one JSON list, a result for each step.

Steps: {"do": "open", "address", "port", "source"}: connect and Open ("served", "closed", "refused" when the
connect was refused, "timeout");
{"do": "sessions", ..., "count"}: that many sessions held open at once, a result for each;
{"do": "silent", ...}: connect and send nothing: "closed" when the server closes the connection;
{"do": "refused_many", ..., "count"}: that many connections at once, each sending its Open;
{"do": "bounds", ...}: a session that adds menu items past its bound: the items taken and the refusals' codes.
"""

import json
import socket
import sys

sys.path.insert(0, sys.argv[1])

import velalink  # noqa: E402

WAIT = 20.0  # a watchdog for the server's answer or close, not an expected time
_connect = socket.create_connection


def client(step):
    """A velalink client whose connection leaves from the step's source address."""
    source = step.get("source")
    socket.create_connection = lambda address, timeout=WAIT, source_address=None: _connect(
        address, timeout, (source, 0) if source else source_address)
    try:
        return velalink.Client(step["port"], step["address"], timeout=WAIT, open=False)
    finally:
        socket.create_connection = _connect


def opened(c):
    try:
        c.open()
        return "served"
    except velalink.Timeout:
        return "timeout"
    except velalink.VelaLinkError:
        return "closed"


def connect(step):
    try:
        return client(step), None
    except ConnectionRefusedError:
        return None, "refused"
    except OSError as error:
        return None, "connect failed: %s" % error


def run(step):
    kind = step["do"]
    if kind == "open":
        c, failed = connect(step)
        if failed:
            return failed
        outcome = opened(c)
        c.close()
        return outcome
    if kind in ("sessions", "refused_many"):
        held = [connect(step) for _ in range(step["count"])]
        outcomes = [failed or opened(c) for c, failed in held]
        for c, _ in held:
            if c:
                c.close()
        return outcomes
    if kind == "silent":
        c, failed = connect(step)
        if failed:
            return failed
        sock = c._sock
        sock.settimeout(WAIT)
        try:
            return "closed" if sock.recv(1) == b"" else "data"
        except ConnectionResetError:
            return "closed"
        except socket.timeout:
            return "open"
        finally:
            sock.close()
    if kind == "bounds":
        c, failed = connect(step)
        if failed:
            return failed
        if opened(c) != "served":
            return "not served"
        sent = [c.send("MenuAddItem", szMenuItem="peer item %d" % n, MenuEventID=0x7000 + n, dwData=n)
                for n in range(step["count"])]
        c.sync(WAIT)
        refusals = c.refusals()
        c.close()
        return {"taken": len(sent) - len(refusals), "codes": sorted({r.exception for r in refusals}),
                "refused": [sent.index(r.send_id) for r in refusals]}
    raise ValueError(kind)


if __name__ == "__main__":
    print(json.dumps([run(step) for step in json.loads(sys.argv[2])]))
