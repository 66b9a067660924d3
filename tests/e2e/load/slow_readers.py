"""Slow readers for the host's memory bound, shared by its test and the benchmark (bench/frames_memory.py).

A slow reader opens a TCP session with a 4 KiB receive buffer, defines 240 TITLE datums as STRING256 (a
61,480-byte answer), asks for it at every visual frame and then reads one byte a second. The host must hold
what such clients leave unread within its bound, close them, and keep serving everyone else.
"""

import os
import shlex
import socket
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import vlload  # noqa: E402
from vlload import c, build_open, build_request  # noqa: E402

TITLES = 240
TRACE_LINE = "Send queue over its limit"


def endpoint_list(max_clients):
    """IPv4 and IPv6 on the loopback with that many slots each, and the default pipe with 255 instances."""
    tcp = ("<Endpoint><Protocol>%s</Protocol><Scope>local</Scope><Port>0</Port><MaxClients>%d</MaxClients>"
           "<DisableNagle>true</DisableNagle></Endpoint>")
    return ('<?xml version="1.0"?>\n<Document>' + tcp % ("IPv4", max_clients) + tcp % ("IPv6", max_clients) +
            "<Endpoint><Protocol>Pipe</Protocol><Scope>local</Scope><Port>0</Port><MaxClients>255</MaxClients>"
            "</Endpoint></Document>\n")


class TracedHost(vlload.Host):
    """vlload's host with its own endpoint list and the trace at level ERROR in a file beside its output."""

    def __init__(self, wine_root, host_exe, runner, name, max_clients=128):
        self.wine_root, self.name = os.path.abspath(wine_root), name
        settings = self.settings = os.path.join(self.wine_root, name + "-settings")  # removed after a clean end
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "VelaLink.xml"), "w") as f:
            f.write(endpoint_list(max_clients))
        self.trace_path = os.path.join(settings, "trace.txt")
        if os.path.exists(self.trace_path):
            os.remove(self.trace_path)
        ini = os.path.join(settings, "VelaLink.ini")
        with open(ini, "w") as f:
            f.write("[VelaLink]\r\nLevel=ERROR\r\nfile=%s\r\n" % windows_path(self.trace_path))
        # The trace settings live in the user's documents; a template prefix's Documents is a shared link.
        os.environ["RUN_TEST_PREPARE"] = (
            'set -e; d="$WINEPREFIX/drive_c/users/$(id -un)/Documents"; if [ -L "$d" ]; then rm "$d"; fi; '
            'mkdir -p "$d/Velatrix v3 Files"; cp %s "$d/Velatrix v3 Files/VelaLink.ini"' % shlex.quote(ini))
        try:
            self._start(runner, host_exe, ["-CFGDIR:" + windows_path(settings), "-SERVE", "-FRAMESTATS"])
        finally:
            del os.environ["RUN_TEST_PREPARE"]

    def trace(self):
        try:
            with open(self.trace_path, "rb") as f:
                return f.read().decode("latin-1")
        except OSError:
            return ""

    def over_limit_closes(self):
        return self.trace().count(TRACE_LINE)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def slow_session(port, name):
    """A connected socket with a 4 KiB receive buffer whose Open was answered and whose requests are sent."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.settimeout(30.0)
    s.connect(("127.0.0.1", port))
    s.sendall(build_open(1, name))
    header = b""
    while len(header) < 12 or len(header) < struct.unpack_from("<I", header)[0]:
        chunk = s.recv(4096)
        if not chunk:
            raise ConnectionError("closed before the Open reply")
        header += chunk
    if struct.unpack_from("<I", header, 8)[0] != vlload.REPLY_OPEN:
        raise RuntimeError("Open answered with reply %d" % struct.unpack_from("<I", header, 8)[0])
    batch, send_id = b"", 1
    for _ in range(TITLES):
        send_id += 1
        batch += build_request("AddToDataDefinition", send_id, DefineID=1, DatumName="TITLE", UnitsName="",
                               DatumType=c.DATUM_STRING256, fEpsilon=0.0, DatumID=c.NO_DATUM_ID)
    batch += build_request("RequestDataOnSimObject", send_id + 1, RequestID=1, DefineID=1, ObjectID=c.USER_OBJECT,
                           Period=c.PERIOD_VISUAL_FRAME, Flags=0)
    s.sendall(batch)
    s.setblocking(False)
    return s


def closed_by_host(s):
    """Whether the host has ended the connection: its end was closed (the state CLOSE_WAIT, or CLOSE after a
    reset), whatever unread bytes still wait here for a reader of one byte a second."""
    state = s.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 8)[0]
    return state in (7, 8)


def slow_reader_worker(port, n, window, out):
    """n slow readers; reports how many the host closed (by the end of the window) and when the last closed."""
    sockets = []
    try:
        for i in range(n):
            sockets.append(slow_session(port, "slow %d" % i))
    except Exception as error:  # noqa: BLE001 - reported, not raised across processes
        window.ready()
        out.put({"kind": "slow", "error": "set-up of reader %d: %s" % (len(sockets), error)})
        return
    window.ready()
    open_ones, closed_at = set(range(n)), []
    started = time.monotonic()
    while time.monotonic() < window.end and open_ones:
        for i in list(open_ones):
            try:
                if closed_by_host(sockets[i]) or sockets[i].recv(1) == b"":
                    raise ConnectionError
            except (BlockingIOError, InterruptedError):
                pass
            except OSError:
                open_ones.discard(i)
                closed_at.append(time.monotonic() - started)
        time.sleep(min(1.0, max(0.0, window.end - time.monotonic())))
    out.put({"kind": "slow", "readers": n, "closed": n - len(open_ones),
             "last_closed_s": max(closed_at) if closed_at else None})
    for s in sockets:
        s.close()


def sample_memory(host, until, every=0.25):
    """The host's largest resident memory (KiB, as Linux sees it) until the time."""
    peak = 0
    while time.monotonic() < until:
        peak = max(peak, host.memory_kib()[0])
        time.sleep(every)
    return peak
