#!/usr/bin/env python3
"""Every request of the protocol reference's table, sent with its fields all zero, over TCP to host.exe -SERVE
whose trace settings (VelaLink.ini in its own Documents folder) say Level=NORMAL and a trace file:

    every_request_traced_test.py <wine-root> <host.exe> <run-test.sh>

- the host survives every one of them and still answers a Test after them (a request of zeros is one a client
  can send: it may be refused, never fatal);
- the trace names every request it handled (at NORMAL each request is traced with its fields), in the
  layouts of protocol 21 and, for the three requests whose layouts differ, of protocols 2 and 3;
- the host ends cleanly on Ctrl+C afterwards.
"""

import os
import re
import shlex
import shutil
import socket
import struct
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "wine"))
from host_runs import output_of, printed_ports, stop_group, wait_for_text, windows_path  # noqa: E402

WINE_ROOT = HOST_EXE = RUNNER = None
NAME = "every_request_traced"
START_WATCHDOG = 300.0  # a new prefix and a host's start on a loaded machine
WAIT = 60.0  # a watchdog for answers, not an expected time
OPEN, TEST = 0xF0000001, 0xF0000003
# A RequestNotificationGroup of 28 bytes takes the urgent path: the server's hidden window handles it at once, out of
# order with the rest, so it may come after a Test sent behind it. Of zeros, it names an unknown group: exception 3.
URGENT, URGENT_SIZE = 0xF000000B, 28
# Protocol, product tag and client version of an Open the server takes (the reference's table).
OPENS = {21: (0x564C5800, (3, 0, 0, 0)), 3: (0x4B565200, (1, 3, 0, 0)), 2: (0x4B565200, (1, 2, 0, 0))}


def reference_rows():
    """(id, name, smallest size, protocols) of every request row of the reference's table but Open."""
    with open(os.path.join(SOURCE, "clients", "PROTOCOL.md"), encoding="utf-8") as reference:
        text = reference.read()
    rows = []
    for ident, name, size in re.findall(r"^\| (0xF0[0-9A-F]{6}) \| ([^|]+?) \| (\d+)(?: to \d+)? \|", text, re.M):
        note = re.search(r"\(protocol (\d+)( and later)?\)", name)
        name = re.sub(r"\s*\(.*\)", "", name)
        if int(ident, 16) == OPEN:
            continue
        if not note:
            protocols = {21}
        elif note.group(2):
            protocols = {21} if int(note.group(1)) <= 21 else set()
        else:
            protocols = {int(note.group(1))}
        rows.append((int(ident, 16), name, int(size), protocols))
    return rows


def message(protocol, ident, send_id, body):
    return struct.pack("<4I", 16 + len(body), protocol, ident, send_id) + body


def receive_exactly(s, count):
    data = b""
    while len(data) < count:
        chunk = s.recv(count - len(data))
        if not chunk:
            break
        data += chunk
    return data


def open_session(port, protocol):
    """A connection whose Open was answered (the reply's id; None when none came): what is sent on it next is
    handled in its session, by whichever path it takes."""
    tag, version = OPENS[protocol]
    body = b"every request".ljust(256, b"\0") + struct.pack("<2I4I", 0, tag, *version)
    s = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
    s.sendall(message(protocol, OPEN, 1, body))
    header = receive_exactly(s, 12)
    if len(header) < 12:
        return s, None
    size, _, reply = struct.unpack("<3I", header)
    receive_exactly(s, size - 12)
    return s, reply


def read_until_echo(s, test_type, urgent=None):
    """The reply ids read up to the echo of a Test of test_type (included), and past it until an exception names
    the urgent request's send id, when one was sent; a socket error ends it."""
    seen, pending = [], b""
    echoed = False
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        while len(pending) >= 12:
            size, _, reply = struct.unpack_from("<3I", pending)
            if len(pending) < size:
                break
            seen.append(reply)
            if reply == 1 and size >= 20 and struct.unpack_from("<I", pending, 16)[0] == urgent:
                urgent = None
            if reply == 0x10001 and size >= 32 and struct.unpack_from("<I", pending, 28)[0] == test_type:
                echoed = True
            pending = pending[size:]
            if echoed and urgent is None:
                return seen, True
        chunk = s.recv(65536)
        if not chunk:
            break
        pending += chunk
    return seen, False


class EveryRequestTraced(unittest.TestCase):
    def test_every_request_is_survived_and_traced(self):
        folder = os.path.join(os.path.abspath(WINE_ROOT), NAME + "-settings")
        os.makedirs(folder, exist_ok=True)
        trace_path = os.path.join(folder, "trace.txt")
        if os.path.exists(trace_path):
            os.remove(trace_path)
        ini = os.path.join(folder, "VelaLink.ini")
        with open(ini, "w") as f:
            f.write("[VelaLink]\r\nLevel=NORMAL\r\nfile=%s\r\n" % windows_path(trace_path))
        # The template prefix's Documents is a link to the user's home folder, shared by every prefix: this
        # prefix gets a folder of its own.
        prepare = ('set -e; d="$WINEPREFIX/drive_c/users/$(id -un)/Documents"; if [ -L "$d" ]; then rm "$d"; fi; '
                   'mkdir -p "$d/Velatrix v3 Files"; cp %s "$d/Velatrix v3 Files/VelaLink.ini"' % shlex.quote(ini))
        output_path = os.path.join(folder, "host.txt")
        env = dict(os.environ, RUN_TEST_PREPARE=prepare,
                   APPFRAME_MESSAGE_LOG=windows_path(os.path.join(folder, "messages.log")))
        with open(output_path, "w") as output:
            process = subprocess.Popen([RUNNER, WINE_ROOT, NAME, HOST_EXE, "-CFGDIR:" + windows_path(folder), "-SERVE"],
                                       stdout=output, stderr=subprocess.STDOUT, env=env, start_new_session=True)
        try:
            text = wait_for_text(output_path, "host: serving VelaLink clients", process, START_WATCHDOG)
            self.assertIsNotNone(text, "the host did not come up:\n" + output_of(output_path))
            port = printed_ports(text)[4]
            rows = reference_rows()
            self.assertGreater(len(rows), 150, "the reference's table was read")
            sent = set()
            for protocol in (21, 3, 2):
                with self.subTest(protocol=protocol):
                    s, opened = open_session(port, protocol)
                    self.assertEqual(opened, 2, "the Open was answered")
                    send_id, urgent = 1, None
                    for ident, name, size, protocols in rows:
                        if protocol not in protocols or ident == TEST:
                            continue
                        send_id += 1
                        s.sendall(message(protocol, ident, send_id, bytes(size - 16)))
                        sent.add(name)
                        if (ident, size) == (URGENT, URGENT_SIZE):
                            urgent = send_id
                    s.sendall(message(protocol, TEST, send_id + 1, struct.pack("<I", 0x7E57)))
                    seen, echoed = read_until_echo(s, 0x7E57, urgent)
                    self.assertTrue(echoed, "no echo after every request (or no answer to the urgent one); replies "
                                    "seen: %s" % seen[-20:])
                    s.close()
            self.assertEqual(stop_group(process, 120.0), 0, "the host ends cleanly:\n" + output_of(output_path))
            with open(trace_path, encoding="latin-1") as f:
                trace = f.read()
            # Each request as "[<connection>, <send id>]<name>:" and its fields.
            missing = sorted(name for name in sent if not re.search(r"\]%s:" % re.escape(name), trace))
            self.assertEqual(missing, [], "requests the trace does not name")
            shutil.rmtree(folder)  # a pass leaves nothing under the Wine root but the template
        finally:
            stop_group(process, 30.0)


if __name__ == "__main__":
    WINE_ROOT, HOST_EXE, RUNNER = sys.argv[1:4]
    sys.argv[1:4] = []
    unittest.main(verbosity=2)
