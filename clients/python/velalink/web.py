"""python3 -m velalink web: a page that watches variables, system events and exceptions of a host, live.

One thread holds the VelaLink session (remade whenever the host comes back) and runs the page's commands; the
HTTP server serves the page, takes its commands as JSON posts and streams what happens as Server-Sent Events.
"""

import collections
import json
import os
import queue
import select
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import constants as c
from .client import ConnectionClosed, ServerQuit, VelaLinkError
from .tool import (OFFERED_UNITS, TEXT_UNITS, circle_of, connect, decimals_for, definition_refusal, format_value, is_known_name,
                   is_simulation_variable, port_of, refusal_text, unknown_name_text)

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "web_page.html")
HISTORY_SECONDS = 60.0  # what a plot shows, unless --history says otherwise
PUBLISH_EVERY = 0.1  # values go to the page at most this often (a plot point each)
RECONNECT_EVERY = 1.0
MAX_VARIABLES = 64  # what the page may ask for, bounded
MAX_EVENTS = 32
MAX_STREAMS = 16  # pages open at once
MAX_CONNECTIONS = 128  # HTTP connections served at once (a thread each); past it one is answered 503 and closed
LISTEN_BACKLOG = 128
REQUEST_TIMEOUT = 5.0  # a connection that sends no whole request in this long, or reads nothing, is closed
STREAM_CHECK = 0.5  # how often a stream looks whether its page has gone
KEEPALIVE = 15.0
MAX_BODY = 4096
KEPT = 200  # arrivals and exceptions remembered for a page that opens later
PAUSES_KEPT = 50
COMMAND_WATCHDOG = 30.0
PROBE_DEFINE_ID = 0xFFFF0000
PAUSE_EVENT_ID = 0xFFFF0001  # the tool's own subscription to "Pause", for the page's badge
SKIP_FIELDS = ("group_id", "event_id")


class Refused(Exception):
    """A command of the page that cannot be done: its text goes back to the page."""


class Hub:
    """The Server-Sent Event streams: each page's queue of (event name, data)."""

    def __init__(self):
        self.lock = threading.Lock()
        self.queues = set()

    def open(self):
        with self.lock:
            if len(self.queues) >= MAX_STREAMS:
                return None
            stream = queue.Queue(2000)
            self.queues.add(stream)
            return stream

    def close(self, stream):
        with self.lock:
            self.queues.discard(stream)

    def count(self):
        with self.lock:
            return len(self.queues)

    def publish(self, kind, data):
        with self.lock:
            for stream in list(self.queues):
                try:
                    stream.put_nowait((kind, data))
                except queue.Full:  # a page that does not read is dropped; it reconnects and gets the whole state
                    self.queues.discard(stream)
                    while not stream.empty():
                        stream.get_nowait()
                    stream.put_nowait((None, None))


class Watcher:
    """The session with the host and what the page asked for; runs in a thread of its own."""

    def __init__(self, port, host_output, address, timeout, history=HISTORY_SECONDS):
        self.port, self.host_output, self.address, self.timeout = port, host_output, address, timeout
        self.history = history
        self.hub = Hub()
        self.lock = threading.Lock()  # guards what a page's snapshot reads
        self.start = time.monotonic()
        self.variables = collections.OrderedDict()  # id -> dict: name, units, text, value, shown, history
        self.events = collections.OrderedDict()  # id -> name
        self.arrivals = collections.deque(maxlen=KEPT)
        self.exceptions = collections.deque(maxlen=KEPT)
        self.status = {"connected": False, "state": "connecting", "text": "connecting to the host", "since": 0.0,
                       "paused": False}
        self.pauses = collections.deque(maxlen=PAUSES_KEPT)  # [from, to] in the tool's time; to None while paused
        self.commands = queue.Queue()
        self.contexts = collections.OrderedDict()  # send id -> what the request was for
        self.next_id = 1
        self.client = None
        self.stopping = threading.Event()
        self.changed = set()

    def now(self):
        return round(time.monotonic() - self.start, 3)

    # ---- what the page sees

    def snapshot(self):
        with self.lock:
            return {"now": self.now(), "history_seconds": self.history, "units": OFFERED_UNITS,
                    "status": self._status(),
                    "variables": [self._variable(i) for i in self.variables],
                    "events": [{"id": i, "name": n} for i, n in self.events.items()],
                    "arrivals": list(self.arrivals), "exceptions": list(self.exceptions), "pages": self.hub.count()}

    def _variable(self, vid):
        v = self.variables[vid]
        return {"id": vid, "name": v["name"], "units": v["units"], "text": v["text"], "shown": v["shown"],
                "decimals": None if v["text"] else decimals_for(v["units"], v["name"]),
                "circle": None if v["text"] else circle_of(v["name"], v["units"]), "history": list(v["history"])}

    def _status(self):
        return dict(self.status, pauses=[list(p) for p in self.pauses])

    def _set_status(self, connected, state, text):
        with self.lock:
            if (self.status["connected"], self.status["state"], self.status["text"]) == (connected, state, text):
                return
            t = self.now()
            if not connected:
                self._end_pause(t)
                if self.status["connected"]:
                    # The plots break here: what comes after a new connection is not joined to what came before.
                    for v in self.variables.values():
                        if not v["text"] and v["history"] and v["history"][-1][1] is not None:
                            v["history"].append([t, None])
            self.status = {"connected": connected, "state": state, "text": text, "since": t,
                           "paused": self.status["paused"] and connected}
            status = self._status()
        self.hub.publish("status", status)

    def _end_pause(self, t):
        if self.pauses and self.pauses[-1][1] is None:
            self.pauses[-1][1] = t

    def _set_paused(self, paused):
        with self.lock:
            if self.status["paused"] == paused:
                return
            t = self.now()
            if paused:
                self.pauses.append([t, None])
            else:
                self._end_pause(t)
            self.status = dict(self.status, paused=paused)
            status = self._status()
        self.hub.publish("status", status)

    def _publish_lists(self):
        with self.lock:
            data = {"variables": [self._variable(i) for i in self.variables],
                    "events": [{"id": i, "name": n} for i, n in self.events.items()]}
        self.hub.publish("lists", data)

    # ---- commands of the page (called from the HTTP threads)

    def call(self, command, *args):
        """Runs command(*args) on the session's thread; its result, or Refused with the text for the page."""
        done = {"event": threading.Event()}
        self.commands.put((command, args, done))
        deadline = time.monotonic() + COMMAND_WATCHDOG
        while not done["event"].wait(0.2):
            if self.stopping.is_set():
                raise Refused("the watcher is ending")
            if time.monotonic() > deadline:
                raise Refused("the host did not answer within %d s" % COMMAND_WATCHDOG)
        if "error" in done:
            raise Refused(done["error"])
        return done["result"]

    def _run_commands(self, connected):
        while True:
            try:
                command, args, done = self.commands.get_nowait()
            except queue.Empty:
                return
            try:
                if not connected:
                    raise Refused("not connected to the host: %s" % self.status["text"])
                done["result"] = command(*args)
            except Refused as error:
                done["error"] = str(error)
            except ValueError as error:  # a name too long for its field
                done["error"] = str(error)
            except VelaLinkError as error:
                done["error"] = "the host is gone: %s" % error
                raise
            except Exception as error:  # a fault of the tool: the page hears it, the session goes on
                done["error"] = "the watcher failed: %r" % error
            finally:
                done["event"].set()

    def add_variable(self, name, units, any_name=False):
        name, units = name.strip(), units.strip()
        if not name:
            raise Refused("give a variable's name")
        if len(self.variables) >= MAX_VARIABLES:
            raise Refused("at most %d variables" % MAX_VARIABLES)
        text = units.lower() in TEXT_UNITS
        if not text and not units:
            raise Refused("give the units of %s (e.g. feet, knots, degrees, number; string for a text)" % name)
        for v in self.variables.values():
            if (v["name"].lower(), v["units"].lower()) == (name.lower(), units.lower()):
                raise Refused("%s (%s) is watched already" % (v["name"], v["units"]))
        vid = self._new_id()
        self._define(vid, name, units, text, any_name)
        with self.lock:
            self.variables[vid] = {"name": name, "units": units, "text": text, "value": None, "shown": None,
                                   "history": collections.deque(), "any_name": any_name}
        self._publish_lists()
        return {"id": vid}

    def _define(self, vid, name, units, text, any_name):
        client = self.client
        if not any_name and not is_known_name(name):
            self._context(None, 'name check of "%s" (refused when it is a simulation variable)' % name)
            known, reply = is_simulation_variable(client, name, PROBE_DEFINE_ID)
            if reply is not None and not known:  # the refusal the check looks for is no fault: it stays out
                self._note_exception(reply)
            if not known:
                raise Refused(unknown_name_text(name) + '; tick "any name" to watch it anyway')
        send_id = client.add_to_data_definition(vid, name, "" if text else units,
                                                c.DATUM_STRING256 if text else c.DATUM_FLOAT64)
        self._context(send_id, 'AddToDataDefinition of "%s" (%s)' % (name, units))
        client.sync()
        refused = self._take_refusals(client, send_id)
        if refused:
            client.definitions.pop(vid, None)
            raise Refused(refusal_text(refused[0], definition_refusal(refused[0])))
        send_id = client.request_data_on_sim_object(vid, vid, c.USER_OBJECT, c.PERIOD_VISUAL_FRAME, c.FLAG_CHANGED)
        self._context(send_id, 'RequestDataOnSimObject of "%s"' % name)

    def remove_variable(self, vid):
        if vid not in self.variables:
            raise Refused("no variable %s" % vid)
        self.client.request_data_on_sim_object(vid, vid, c.USER_OBJECT, c.PERIOD_NEVER)
        self.client.clear_data_definition(vid)
        with self.lock:
            del self.variables[vid]
        self.changed.discard(vid)
        self._publish_lists()
        return {"id": vid}

    def subscribe(self, name):
        name = name.strip()
        if not name:
            raise Refused("give a system event's name")
        if len(self.events) >= MAX_EVENTS:
            raise Refused("at most %d system events" % MAX_EVENTS)
        eid = self._new_id()
        self._subscribe(eid, name)
        with self.lock:
            self.events[eid] = name
        self._publish_lists()
        return {"id": eid}

    def _subscribe(self, eid, name):
        send_id = self.client.subscribe_to_system_event(eid, name)
        self._context(send_id, 'SubscribeToSystemEvent "%s"' % name)
        self.client.sync()
        refused = self._take_refusals(self.client, send_id)
        if refused:
            raise Refused(refusal_text(refused[0], "no system event of that name" if refused[0].exception == 7
                                       else None))

    def unsubscribe(self, eid):
        if eid not in self.events:
            raise Refused("no subscription %s" % eid)
        self.client.send("UnsubscribeFromSystemEvent", EventID=eid)
        with self.lock:
            del self.events[eid]
        self._publish_lists()
        return {"id": eid}

    def _new_id(self):
        vid, self.next_id = self.next_id, self.next_id + 1
        return vid

    # ---- the session

    def _context(self, send_id, text):
        if send_id is None:
            send_id = self.client.next_send_id()
        self.contexts[send_id] = text
        while len(self.contexts) > 4096:
            self.contexts.popitem(last=False)

    def _take_refusals(self, client, send_id):
        """The exceptions that answered this request; others (of periodic requests) stay for the loop."""
        refused = client.refusals({send_id})
        for reply in refused:
            self._note_exception(reply)
        return refused

    def _note_exception(self, reply):
        entry = {"t": self.now(), "exception": reply.exception, "name": reply.exception_name,
                 "index": "none" if reply.index == c.NO_PARAMETER else reply.index, "send_id": reply.send_id,
                 "request": reply.request or "request of send id %d" % reply.send_id,
                 "context": self.contexts.get(reply.send_id, "")}
        with self.lock:
            self.exceptions.append(entry)
        self.hub.publish("exception", entry)

    def run(self):
        while not self.stopping.is_set():
            try:
                port = port_of(self.port, self.host_output, self.address)
                self.client = connect(port, self.address, self.timeout, "python3 -m velalink web")
            except VelaLinkError as error:
                # A host that stopped stays "stopped" on the badge until it is back; the text says so, and why it
                # is not back yet.
                went = {"stopped": "the host stopped", "lost": "the connection to the host ended"}.get(
                    self.status["state"])
                self._set_status(False, self.status["state"] if went else "no host", "%s%s; trying again every %g s"
                                 % (went + "; waiting for it to come back: " if went else "", error, RECONNECT_EVERY))
                self._idle(RECONNECT_EVERY)
                continue
            try:
                self.client.subscribe_to_system_event(PAUSE_EVENT_ID, "Pause")  # answers at once with the state
                self._set_status(True, "connected", "connected to %s at %s port %d" % (
                    self.client.server_name, self.address, port))
                self._restore()
                self._serve()
            except ServerQuit:
                self._set_status(False, "stopped", "the host stopped (it sent its quit message); waiting for it to "
                                                   "come back")
            except ConnectionClosed as error:
                self._set_status(False, "lost", "the connection to the host ended (%s); waiting for it to come back"
                                 % error)
            except VelaLinkError as error:
                self._set_status(False, "lost", "the host did not answer (%s); waiting for it to come back" % error)
            finally:
                self.client.close()
                self.client = None

    def _idle(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end and not self.stopping.is_set():
            self._run_commands(connected=False)
            time.sleep(0.05)

    def _restore(self):
        """A new session (the host came back) gets what the page had asked for; what it refuses now is dropped."""
        for vid, v in list(self.variables.items()):
            try:
                self._define(vid, v["name"], v["units"], v["text"], v["any_name"])
            except Refused as error:
                with self.lock:
                    del self.variables[vid]
                self.hub.publish("message", {"text": "%s dropped: %s" % (v["name"], error)})
        for eid, name in list(self.events.items()):
            try:
                self._subscribe(eid, name)
            except Refused as error:
                with self.lock:
                    del self.events[eid]
                self.hub.publish("message", {"text": "%s dropped: %s" % (name, error)})
        self._publish_lists()

    def _serve(self):
        published = time.monotonic()
        while not self.stopping.is_set():
            self._run_commands(connected=True)
            reply = self.client.receive(0.05)
            if reply is not None:
                self._handle(reply)
            if time.monotonic() - published >= PUBLISH_EVERY:
                published = time.monotonic()
                self._publish_values()

    def _handle(self, reply):
        if reply.id == 1:
            self._note_exception(reply)
        elif reply.fields.get("event_id") == PAUSE_EVENT_ID:
            # Values go to the page on a tick, the pause at once: those that came before it go first, or the
            # page would show them changing under its paused mark.
            self._publish_values()
            self._set_paused(bool(reply.data))
        elif reply.id == 8 and reply.request_id in self.variables:
            v = self.variables[reply.request_id]
            v["value"] = self.client.values(reply)[0]
            self.changed.add(reply.request_id)
        elif reply.fields.get("event_id") in self.events:
            fields = {k: format_value(val) for k, val in reply.fields.items() if k not in SKIP_FIELDS}
            entry = {"t": self.now(), "event": self.events[reply.event_id], "reply": reply.name, "fields": fields}
            with self.lock:
                self.arrivals.append(entry)
            self.hub.publish("arrival", entry)

    def _publish_values(self):
        t, values = self.now(), {}
        with self.lock:
            for v in self.variables.values():
                history = v["history"]
                while len(history) > 1 and history[1][0] <= t - self.history:
                    history.popleft()
        if not self.changed:
            return
        with self.lock:
            for vid in self.changed:
                v = self.variables[vid]
                v["shown"] = format_value(v["value"], v["units"], v["name"])
                point = None if v["text"] else v["value"]
                history = v["history"]
                if not v["text"]:
                    history.append([t, point])
                # The newest point before the window stays: its value holds until the next one (values come on
                # change), so a value that does not change still has its line.
                while len(history) > 1 and history[1][0] <= t - self.history:
                    history.popleft()
                values[vid] = {"shown": v["shown"], "value": point}
        self.changed.clear()
        self.hub.publish("values", {"t": t, "values": values})


class Handler(BaseHTTPRequestHandler):
    server_version = "velalink-web"
    protocol_version = "HTTP/1.0"  # one request a connection: a thread is never held by an idle keep-alive
    timeout = REQUEST_TIMEOUT  # a request must come whole within it; a page must read what it is sent within it
    watcher = None  # set by serve()
    allowed_hosts = frozenset()

    def log_message(self, *args):
        pass

    def _refusal(self):
        """Why this request is not taken from where it comes, or None."""
        host = (self.headers.get("Host") or "").lower()
        # A page of another site that a browser resolves to this address (DNS rebinding) names another host.
        if host not in self.allowed_hosts:
            return "unknown Host header %r (--allow-host names the hosts a page may be opened by)" % host
        # A script of another site's page names its own origin; the page's own scripts name this one.
        origin = self.headers.get("Origin")
        if origin is not None and origin.lower() != "http://" + host:
            return "a request of another site's page (Origin %r)" % origin
        return None

    def _send(self, status, body, content_type="application/json", headers=()):
        data = body if isinstance(body, bytes) else json.dumps(body).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        refused = self._refusal()
        if refused:
            return self._send(403, {"error": refused})
        if self.path == "/":
            with open(PAGE, "rb") as page:
                return self._send(200, page.read(), "text/html; charset=utf-8")
        if self.path == "/favicon.ico":
            return self._send(204, b"", "image/x-icon")  # no icon: the browser asks once and is content
        if self.path == "/state":
            return self._send(200, self.watcher.snapshot())
        if self.path == "/stream":
            return self._stream()
        return self._send(404, {"error": "no such page"})

    def do_POST(self):
        refused = self._refusal()
        if refused:
            return self._send(403, {"error": refused})
        # Only a script of the page itself posts JSON here: another site's form cannot.
        if (self.headers.get("Content-Type") or "").split(";")[0].strip() != "application/json":
            return self._send(415, {"error": "commands are JSON"})
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            length = -1
        if not 0 <= length <= MAX_BODY:
            return self._send(413, {"error": "a command is at most %d bytes" % MAX_BODY})
        try:
            body = json.loads(self.rfile.read(length) or b"{}")
            if not isinstance(body, dict):
                raise ValueError
        except ValueError:
            return self._send(400, {"error": "not a JSON object"})
        w = self.watcher
        commands = {
            "/variables": lambda: w.call(w.add_variable, _text(body, "name"), _text(body, "units"),
                                         bool(body.get("any_name"))),
            "/variables/remove": lambda: w.call(w.remove_variable, _id(body)),
            "/events": lambda: w.call(w.subscribe, _text(body, "name")),
            "/events/remove": lambda: w.call(w.unsubscribe, _id(body)),
        }
        if self.path not in commands:
            return self._send(404, {"error": "no such command"})
        try:
            return self._send(200, commands[self.path]())
        except Refused as error:
            w.hub.publish("message", {"text": str(error)})
            return self._send(400, {"error": str(error)})

    def _stream(self):
        stream = self.watcher.hub.open()
        if stream is None:
            # EventSource gives up after a refusal: the page itself tries again.
            return self._send(503, {"error": "at most %d pages at once" % MAX_STREAMS},
                              headers=(("Retry-After", "1"),))
        try:
            self.send_response(200)
            self.send_header("Content-Type", "text/event-stream")
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self._event("state", self.watcher.snapshot())
            quiet = time.monotonic()
            while not self.watcher.stopping.is_set():
                try:
                    kind, data = stream.get(timeout=STREAM_CHECK)
                except queue.Empty:
                    if self._page_gone():
                        return
                    if time.monotonic() - quiet >= KEEPALIVE:
                        self.wfile.write(b": still here\n\n")
                        self.wfile.flush()
                        quiet = time.monotonic()
                    continue
                if kind is None:
                    return
                self._event(kind, data)
                quiet = time.monotonic()
        except OSError:
            pass  # the page went away, or read nothing for REQUEST_TIMEOUT
        finally:
            self.watcher.hub.close(stream)

    def _page_gone(self):
        """A page that closed its stream: its end of the connection reads as the end (a page sends nothing)."""
        readable, _, _ = select.select([self.connection], [], [], 0)
        if not readable:
            return False
        try:
            return self.connection.recv(1, socket.MSG_PEEK) == b""
        except OSError:
            return True

    def _event(self, kind, data):
        self.wfile.write(("event: %s\ndata: %s\n\n" % (kind, json.dumps(data))).encode("utf-8"))
        self.wfile.flush()


def _text(body, key):
    value = body.get(key, "")
    if not isinstance(value, str):
        raise Refused("%s must be a text" % key)
    return value


def _id(body):
    value = body.get("id")
    if not isinstance(value, int):
        raise Refused("id must be a number")
    return value


BUSY = (b"HTTP/1.0 503 Service Unavailable\r\nContent-Type: application/json\r\nRetry-After: 1\r\n"
        b"Connection: close\r\nContent-Length: %d\r\n\r\n%s")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False  # Ctrl+C ends the tool at once: no wait for a page's thread, which ends with it
    request_queue_size = LISTEN_BACKLOG

    def __init__(self, address, handler):
        self.address_family = socket.AF_INET6 if ":" in address[0] else socket.AF_INET
        self.slots = threading.BoundedSemaphore(MAX_CONNECTIONS)
        super().__init__(address, handler)

    def process_request(self, request, client_address):
        if self.slots.acquire(blocking=False):
            try:
                return super().process_request(request, client_address)
            except KeyboardInterrupt:
                # Ctrl+C while the thread starts: the thread may be running already (its end gives the slot
                # back), and the interrupt must reach serve_forever's caller, not turn into a second release.
                raise
            except BaseException:
                self.slots.release()
                raise
        # Past the bound no thread is made: a short answer without waiting, and the connection is closed.
        body = json.dumps({"error": "at most %d connections at once" % MAX_CONNECTIONS}).encode()
        try:
            request.setblocking(False)
            try:
                request.recv(65536)  # what came already: closing with it unread would reset the answer
            except OSError:
                pass
            request.send(BUSY % (len(body), body))
        except OSError:
            pass
        self.shutdown_request(request)

    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], OSError):  # a page that went away mid-answer is no fault of the tool
            super().handle_error(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()


def allowed_hosts(host, port, extra):
    """The Host headers a page may come with: the loopback names, the address listened on, and the names the user
    allowed (a name without a port gets the listening port)."""
    names = {"127.0.0.1", "localhost", "[::1]"}
    if host not in ("0.0.0.0", "::"):
        names.add("[%s]" % host if ":" in host else host)
    hosts = {"%s:%d" % (n, port) for n in names}
    for name in extra:
        name = name.strip().lower()
        hosts.add(name if name.rpartition(":")[2].isdigit() and not name.endswith("]") else "%s:%d" % (name, port))
    return frozenset(h.lower() for h in hosts)


def serve(args):
    """Serves the page until Ctrl+C; prints its address first."""
    host, port = args.listen
    try:
        server = Server((host, port), Handler)
    except OSError as error:
        print("velalink: cannot listen on %s port %d: %s" % (host, port, error.strerror or error), file=sys.stderr)
        return 1
    port = server.server_address[1]
    shown = "[%s]" % host if ":" in host else host
    watcher = Watcher(args.port, args.host_output, args.address, args.timeout, args.history)
    Handler.watcher, Handler.allowed_hosts = watcher, allowed_hosts(host, port, args.allow_host or ())
    link = threading.Thread(target=watcher.run, name="velalink session", daemon=True)
    link.start()
    if host in ("0.0.0.0", "::"):
        print("velalink web: http://127.0.0.1:%d/ (Ctrl+C ends); from another machine: --allow-host <its name "
              "for this one>" % port, flush=True)
    else:
        print("velalink web: http://%s:%d/ (Ctrl+C ends)" % (shown, port), flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    finally:
        watcher.stopping.set()
        server.server_close()
        link.join(5)
    return 0
