"""A VelaLink session over TCP: Open, requests by name, replies decoded, a dispatch loop with time-outs."""

import collections
import re
import socket
import struct
import time
import uuid

from . import constants as c
from .replies import Reply
from .requests_table import REQUESTS


class VelaLinkError(Exception):
    """Every error of this package."""


class ConnectionClosed(VelaLinkError):
    """The connection ended (the server closed it, or it broke)."""


class ConnectFailed(VelaLinkError, ConnectionError):
    """No connection was made: nothing listens at the address and port (no host running, or another port) or
    nothing answered in time. Also an OSError, as the socket's own error was."""

    def __init__(self, address, port, reason):
        super().__init__("cannot connect to %s port %d: %s" % (address, port, reason))
        self.address, self.port, self.reason = address, port, reason


class ConnectRefused(ConnectFailed, ConnectionRefusedError):
    """Nothing listens at the address and port: the connection was refused (also a ConnectionRefusedError)."""


class ServerQuit(ConnectionClosed):
    """The server sent its quit message: it is stopping and closes the connection."""

    def __init__(self, reply=None):
        super().__init__("the server sent its quit message (it is stopping)")
        self.reply = reply


class OpenRefused(VelaLinkError):
    """The server refused the Open: exception is the exception reply, or None when it only quit."""

    def __init__(self, message, exception=None):
        super().__init__(message)
        self.exception = exception


class RequestRefused(VelaLinkError):
    """The server answered a request with an exception (reply.request names the request, when known)."""

    def __init__(self, reply):
        self.reply = reply
        super().__init__("%s refused: exception %d %s, index %s (send id %d)" % (
            reply.request or "request", reply.exception, reply.exception_name, _index_text(reply.index),
            reply.send_id))


class Timeout(VelaLinkError):
    """Nothing that was waited for arrived in time."""


def _index_text(index):
    return "none" if index == c.NO_PARAMETER else str(index)


def _snake(name):
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])", "_", name).lower()


_SNAKE_REQUESTS = {_snake(name): name for name in REQUESTS}
_PACK = {"u32": "<I", "i32": "<i", "f32": "<f", "f64": "<d"}
# Fields that give the length of the variable part that follows them.
_LENGTH_FIELDS = ("cbUnitSize",)


def _encode_text(name, value, width):
    raw = _windows_text(name, value) if isinstance(value, str) else bytes(value)
    if width is not None and len(raw) >= width:
        raise ValueError("%s: %d bytes do not fit a field of %d with its NUL" % (name, len(raw), width))
    return raw + b"\0"


def _windows_text(name, text):
    """The server's texts are Windows-1252: a character outside it cannot be sent."""
    try:
        return text.encode("cp1252")
    except UnicodeEncodeError as error:
        raise ValueError("%s: %r is no character of the server's texts (Windows-1252, the Latin letters and signs)"
                         % (name, text[error.start])) from None


def _guid_bytes(value):
    if isinstance(value, uuid.UUID):
        return value.bytes_le
    if isinstance(value, str):
        return uuid.UUID(value).bytes_le
    raw = bytes(value or b"\0" * 16)
    if len(raw) != 16:
        raise ValueError("a GUID is 16 bytes")
    return raw


def build_request(name, send_id, version=c.PROTOCOL_VERSION, **fields):
    """The bytes of one request of the table, fields by their names (missing fields are 0 or empty)."""
    if name not in REQUESTS:
        raise ValueError("no request named %r" % name)
    request_id, size, layout = REQUESTS[name]
    known = {f[0] for f in layout}
    unknown = set(fields) - known
    if unknown:
        raise ValueError("%s has no field %s" % (name, ", ".join(sorted(unknown))))
    fixed = bytearray(size if isinstance(size, int) else size[0] - 1)
    variable = b""
    for field in layout:
        fname, offset, kind = field[:3]
        value = fields.get(fname)
        if kind in _PACK:
            if value is None:
                value = 0
            if kind == "u32":
                value = int(value) & 0xFFFFFFFF
            struct.pack_into(_PACK[kind], fixed, offset, value)
        elif kind == "str":
            raw = _encode_text(fname, value or "", field[3])
            fixed[offset:offset + len(raw)] = raw
        elif kind == "bytes":
            raw = bytes(value or b"")
            if len(raw) > field[3]:
                raise ValueError("%s: at most %d bytes" % (fname, field[3]))
            fixed[offset:offset + len(raw)] = raw
        elif kind == "guid":
            fixed[offset:offset + 16] = _guid_bytes(value)
        elif kind == "vec3":
            struct.pack_into("<3d", fixed, offset, *(value or (0.0, 0.0, 0.0)))
        elif kind == "varstr":
            variable = _encode_text(fname, value or "", None)
        elif kind == "data":
            variable = bytes(value or b"")
    for length_field in _LENGTH_FIELDS:
        if length_field in known and fields.get(length_field) is None:
            offset = next(f[1] for f in layout if f[0] == length_field)
            struct.pack_into("<I", fixed, offset, len(variable))
    message = bytes(fixed) + variable
    if not isinstance(size, int) and not size[0] <= len(message) <= size[1]:
        raise ValueError("%s: %d bytes, where %d to %d are taken" % (name, len(message), size[0], size[1]))
    struct.pack_into("<IIII", fixed, 0, len(message), version, request_id, send_id)
    return bytes(fixed) + variable


def build_open(send_id, name, version=c.PROTOCOL_VERSION, tag=c.PRODUCT_TAG, client_version=c.CLIENT_VERSION):
    message = bytearray(c.OPEN_SIZE)
    struct.pack_into("<IIII", message, 0, c.OPEN_SIZE, version, c.OPEN_REQUEST_ID, send_id)
    raw = _encode_text("name", name, 256)
    message[16:16 + len(raw)] = raw
    struct.pack_into("<II4I", message, 272, 0, tag, *client_version)
    return bytes(message)


def init_position(latitude, longitude, altitude, pitch=0.0, bank=0.0, heading=0.0, on_ground=False, airspeed=0):
    """The 56-byte initial position of the AI requests: degrees, degrees, feet, degrees; the airspeed in the
    simulator's unit for it (miles per hour under the project's host)."""
    return struct.pack("<6dII", latitude, longitude, altitude, pitch, bank, heading, 1 if on_ground else 0,
                       int(airspeed) & 0xFFFFFFFF)


class Client:
    """One session with the server over TCP (IPv4 or IPv6).

    Client(port=p) connects to 127.0.0.1:p and opens a session; address="::1" for IPv6.
    """

    SENT_KEPT = 4096  # send ids remembered to name the request of an exception

    def __init__(self, port, address="127.0.0.1", name="velalink python client", timeout=10.0, open=True,
                 version=c.PROTOCOL_VERSION, client_version=c.CLIENT_VERSION, tag=c.PRODUCT_TAG):
        self.address, self.port, self.timeout = address, port, timeout
        self.version = version
        try:
            self._sock = socket.create_connection((address, port), timeout=timeout)
        except (socket.timeout, TimeoutError):
            raise ConnectFailed(address, port, "no answer within %g s" % timeout) from None
        except OSError as error:
            failed = ConnectRefused if isinstance(error, ConnectionRefusedError) else ConnectFailed
            raise failed(address, port, (error.strerror or str(error)).lower()) from None
        self._sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._buffer = bytearray()
        self._pending = collections.deque()
        self._sent = collections.OrderedDict()
        # Datums added but not yet known taken: send id -> (the definitions, define id, entry); a refusal of the
        # request takes the entry out again, so that values() decodes the definition the server holds.
        self._datums_sent = collections.OrderedDict()
        self._next_send_id = 1
        self._closed = False
        self.quit = False
        self.definitions = {}  # define id -> [(datum type, datum id)], as this client defined them
        self.client_data_definitions = {}  # define id -> [(size or type code, datum id)]
        self.server_name = None
        self.application_version = self.interface_version = None
        self.generation = None
        if open:
            self.open(name, client_version=client_version, tag=tag)

    # ---- the session

    def open(self, name="velalink python client", client_version=c.CLIENT_VERSION, tag=c.PRODUCT_TAG):
        """Sends Open and waits for the Open reply; OpenRefused when the server refuses."""
        send_id = self._take_send_id("Open")
        self._write(build_open(send_id, name, self.version, tag, client_version))
        deadline = time.monotonic() + self.timeout
        refusal = None
        while True:
            try:
                reply = self._read(deadline - time.monotonic())
            except ServerQuit:
                raise OpenRefused("Open refused%s: the server quit" % (
                    " with exception %d %s" % (refusal.exception, refusal.exception_name) if refusal else ""),
                    refusal) from None
            except ConnectionClosed:
                raise OpenRefused("the connection closed during Open", refusal) from None
            if reply is None:
                if refusal:
                    raise OpenRefused("Open refused: exception %d %s, index %s" % (
                        refusal.exception, refusal.exception_name, _index_text(refusal.index)), refusal)
                raise Timeout("no Open reply within %.1f s" % self.timeout)
            if reply.id == 2:
                self.server_name = reply.application_name
                self.application_version = (reply.application_major, reply.application_minor,
                                            reply.application_build_major, reply.application_build_minor)
                self.interface_version = (reply.interface_major, reply.interface_minor,
                                          reply.interface_build_major, reply.interface_build_minor)
                self.generation = reply.generation
                return reply
            if reply.id == 1:
                refusal = reply
                reply.request = "Open"
                if reply.exception != 5:  # a malformed Open gets its exception and no quit message
                    raise OpenRefused("Open refused: exception %d %s, index %s" % (
                        reply.exception, reply.exception_name, _index_text(reply.index)), reply)

    def close(self):
        """Sends Close and closes the connection (the session ends with the connection)."""
        if self._closed:
            return
        try:
            self.send("Close")
        except VelaLinkError:
            pass
        self._shut()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- requests

    def send(self, name, **fields):
        """Sends one request of the table by name; returns its send id."""
        send_id = self._take_send_id(name)
        self._write(build_request(name, send_id, self.version, **fields))
        return send_id

    def send_raw(self, message, name="raw message"):
        """Sends bytes as they are (a header included); the send id at offset 12 is remembered."""
        if len(message) >= 16:
            self._remember(struct.unpack_from("<I", message, 12)[0], name)
        self._write(bytes(message))

    def next_send_id(self):
        return self._next_send_id

    def request_name(self, send_id):
        """The name of the request sent with this send id, or None."""
        return self._sent.get(send_id)

    def __getattr__(self, attribute):
        # Every request of the table as a method: client.request_version(RequestID=1).
        name = _SNAKE_REQUESTS.get(attribute)
        if name is None:
            raise AttributeError(attribute)
        return lambda **fields: self.send(name, **fields)

    # ---- receiving

    def receive(self, timeout=None):
        """The next message from the server, decoded, or None when none came within timeout seconds.

        Raises ServerQuit on the quit message and ConnectionClosed when the connection ended."""
        if self._pending:
            return self._pending.popleft()
        return self._read(self.timeout if timeout is None else timeout)

    def replies(self, seconds=None, timeout=None):
        """Yields every message for seconds (None: until the connection ends); stops early when nothing came
        within timeout seconds, if given. Messages received already (kept while waiting for another, as by call
        or sync) come first, also when the time is up: replies(0) takes those."""
        end = None if seconds is None else time.monotonic() + seconds
        while True:
            wait = timeout if timeout is not None else 3600.0
            if end is not None:
                left = end - time.monotonic()
                if left <= 0:
                    while self._pending:
                        yield self._pending.popleft()
                    return
                wait = min(wait, left)
            reply = self.receive(wait)
            if reply is None:
                if end is None or timeout is not None:
                    return
                continue
            yield reply

    def dispatch(self, handlers, seconds=None, timeout=None):
        """Calls handlers[reply name or id] (or handlers[None], the default) for each message, for seconds.

        An exception reply without a handler raises RequestRefused. A handler returning True ends the loop."""
        for reply in self.replies(seconds, timeout):
            handler = handlers.get(reply.name, handlers.get(reply.id, handlers.get(None)))
            if handler is None:
                if reply.id == 1:
                    raise RequestRefused(reply)
                continue
            if handler(reply):
                return reply
        return None

    def wait_for(self, match, timeout=None, send_id=None):
        """The first message for which match(reply) is true (match may be a reply name); other messages are kept
        for receive. An exception naming send_id raises RequestRefused; Timeout when none came in time."""
        if isinstance(match, str):
            wanted = match
            match = lambda r: r.name == wanted  # noqa: E731
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        held = []
        try:
            for reply in list(self._pending):
                if match(reply) or (send_id is not None and reply.id == 1 and reply.send_id == send_id):
                    self._pending.remove(reply)
                    return self._checked(reply, send_id)
            while True:
                reply = self._read(deadline - time.monotonic())
                if reply is None:
                    raise Timeout("nothing matching arrived in time")
                if match(reply) or (send_id is not None and reply.id == 1 and reply.send_id == send_id):
                    return self._checked(reply, send_id)
                held.append(reply)
        finally:
            self._pending.extend(held)

    def call(self, name, reply, timeout=None, **fields):
        """Sends a request and waits for its answer: the reply named reply (carrying the request's RequestID when
        it has one), or RequestRefused for an exception naming its send id."""
        send_id = self.send(name, **fields)
        request_id = fields.get("RequestID")
        return self.wait_for(lambda r: r.name == reply and (request_id is None or r.fields.get("request_id") in
                                                             (None, request_id)), timeout, send_id)

    def sync(self, timeout=None):
        """Waits until the server has handled everything sent before: a Test request is answered in order.
        Messages that arrive meanwhile are kept for receive."""
        marker = 0x7E570000 | (self._next_send_id & 0xFFFF) or 1
        send_id = self.send("Test", type=marker)
        self.wait_for(lambda r: r.id == 0x10001 and r.type == marker, timeout, send_id)
        self._datums_sent.clear()  # their refusals, if any, have come

    def refusals(self, send_ids=None):
        """Takes the exception replies kept for receive (those naming send_ids, when given)."""
        taken = [r for r in self._pending if r.id == 1 and (send_ids is None or r.send_id in send_ids)]
        for r in taken:
            self._pending.remove(r)
        return taken

    # ---- data definitions and their values

    def add_to_data_definition(self, define_id, datum_name, units="", datum_type=c.DATUM_FLOAT64, epsilon=0.0,
                               datum_id=c.NO_DATUM_ID):
        return self._add_datum(self.definitions, define_id, (datum_type, datum_id), "AddToDataDefinition",
                               DefineID=define_id, DatumName=datum_name, UnitsName=units, DatumType=datum_type,
                               fEpsilon=epsilon, DatumID=datum_id)

    def clear_data_definition(self, define_id):
        self.definitions.pop(define_id, None)
        return self.send("ClearDataDefinition", DefineID=define_id)

    def request_data_on_sim_object(self, request_id, define_id, object_id=c.USER_OBJECT, period=c.PERIOD_ONCE,
                                   flags=0, origin=0, interval=0, limit=0):
        return self.send("RequestDataOnSimObject", RequestID=request_id, DefineID=define_id, ObjectID=object_id,
                         Period=period, Flags=flags, origin=origin, interval=interval, limit=limit)

    def request_data_on_sim_object_type(self, request_id, define_id, radius_meters=0, kind=c.OBJECT_KIND_USER):
        return self.send("RequestDataOnSimObjectType", RequestID=request_id, DefineID=define_id,
                         dwRadiusMeters=radius_meters, type=kind)

    def set_data_on_sim_object(self, define_id, values, object_id=c.USER_OBJECT, tagged=False, array_count=0,
                               release_block=False):
        """values: bytes as they go on the wire, or a list of values (tagged: of (datum id, value)) packed by the
        datum types of the definition this client made."""
        data = values if isinstance(values, (bytes, bytearray)) else self.pack_values(define_id, values, tagged)
        flags = (1 if tagged else 0) | (2 if release_block else 0)
        return self.send("SetDataOnSimObject", DefineID=define_id, ObjectID=object_id, Flags=flags,
                         ArrayCount=array_count, pDataSet=data)

    def pack_values(self, define_id, values, tagged=False):
        entries = self.definitions.get(define_id, [])
        out = bytearray()
        if tagged:
            types = {datum_id: datum_type for datum_type, datum_id in entries}
            for datum_id, value in values:
                out += struct.pack("<I", datum_id) + _pack_datum(types[datum_id], value)
        else:
            for (datum_type, _), value in zip(entries, values):
                out += _pack_datum(datum_type, value)
        return bytes(out)

    def values(self, reply):
        """The datum values of an object-data reply (8 or 9) of a definition this client made: a list in
        definition order, or for a tagged reply a dict datum id -> value."""
        entries = self.definitions.get(reply.define_id)
        if entries is None:
            raise VelaLinkError("define id %d was not defined by this client" % reply.define_id)
        data = reply.data
        tagged = bool(reply.flags & c.FLAG_TAGGED)
        types = {datum_id: datum_type for datum_type, datum_id in entries}
        out = {} if tagged else []
        position = 0
        for i in range(reply.datum_count if tagged else len(entries)):
            if tagged:
                datum_id = struct.unpack_from("<I", data, position)[0]
                position += 4
                value, position = _unpack_datum(types.get(datum_id), data, position)
                out[datum_id] = value
            else:
                value, position = _unpack_datum(entries[i][0], data, position)
                out.append(value)
        return out

    def client_data_values(self, reply):
        """The datum values of a client-data reply (16) of a definition this client made: a list in definition
        order (a dict datum id -> value for a tagged reply); sized datums come as bytes, typed ones as numbers."""
        entries = self.client_data_definitions.get(reply.define_id)
        if entries is None:
            raise VelaLinkError("client-data define id %d was not defined by this client" % reply.define_id)
        sizes = {datum_id: size_or_type for size_or_type, datum_id in entries}
        tagged = bool(reply.flags & c.FLAG_TAGGED)
        out = {} if tagged else []
        data, position = reply.data, 0
        for i in range(reply.datum_count if tagged else len(entries)):
            if tagged:
                datum_id = struct.unpack_from("<I", data, position)[0]
                position += 4
                value, position = _unpack_area_datum(sizes.get(datum_id, 0), data, position)
                out[datum_id] = value
            else:
                value, position = _unpack_area_datum(entries[i][0], data, position)
                out.append(value)
        return out

    # ---- the common requests of the other families, by their fields

    def subscribe_to_system_event(self, event_id, name, flags=None):
        if flags is None:
            return self.send("SubscribeToSystemEvent", EventID=event_id, SystemEventName=name)
        return self.send("SubscribeToSystemEventEx", EventID=event_id, SystemEventName=name, Flags=flags)

    def map_client_event_to_sim_event(self, event_id, name=""):
        return self.send("MapClientEventToSimEvent", EventID=event_id, EventName=name)

    def transmit_client_event(self, event_id, data=0, object_id=c.USER_OBJECT, group_id=0, flags=0):
        return self.send("TransmitClientEvent", ObjectID=object_id, EventID=event_id, dwData=data,
                         GroupID=group_id, Flags=flags)

    def add_client_event_to_notification_group(self, group_id, event_id, maskable=False):
        return self.send("AddClientEventToNotificationGroup", GroupID=group_id, EventID=event_id,
                         bMaskable=1 if maskable else 0)

    def set_notification_group_priority(self, group_id, priority):
        return self.send("SetNotificationGroupPriority", GroupID=group_id, uPriority=priority)

    def request_system_state(self, request_id, state):
        return self.send("RequestSystemState", RequestID=request_id, szState=state)

    def create_client_data(self, area_id, size, read_only=False):
        return self.send("CreateClientData", ClientDataID=area_id, dwSize=size, Flags=1 if read_only else 0)

    def map_client_data_name_to_id(self, name, area_id):
        return self.send("MapClientDataNameToID", szClientDataName=name, ClientDataID=area_id)

    def add_to_client_data_definition(self, define_id, offset, size_or_type, epsilon=0.0, datum_id=c.NO_DATUM_ID):
        """size_or_type: a size in bytes, or -1 to -6 for int8, int16, int32, int64, float32, float64."""
        return self._add_datum(self.client_data_definitions, define_id, (size_or_type, datum_id),
                               "AddToClientDataDefinition", DefineID=define_id, dwOffset=offset,
                               dwSizeOrType=size_or_type, fEpsilon=epsilon, DatumID=datum_id)

    def request_client_data(self, area_id, request_id, define_id, period=c.PERIOD_ONCE, flags=0, origin=0,
                            interval=0, limit=0):
        return self.send("RequestClientData", ClientDataID=area_id, RequestID=request_id, DefineID=define_id,
                         Period=period, Flags=flags, origin=origin, interval=interval, limit=limit)

    def set_client_data(self, area_id, define_id, data, tagged=False):
        return self.send("SetClientData", ClientDataID=area_id, DefineID=define_id, Flags=1 if tagged else 0,
                         pDataSet=bytes(data))

    def text(self, text_type, seconds, event_id, text):
        """A text to show (types 0-7, 0x100-0x107, 0x300), or with 0x200 a menu: text is then a list of the title,
        the prompt and the items."""
        if isinstance(text, (list, tuple)):
            data = b"".join(_encode_text("item", t, None) for t in text)
        else:
            data = _encode_text("text", text, None)
        return self.send("Text", type=text_type, fTimeSeconds=seconds, EventID=event_id, pDataSet=data)

    # ---- the connection

    def _take_send_id(self, name):
        send_id = self._next_send_id
        self._next_send_id = (self._next_send_id + 1) & 0xFFFFFFFF
        self._remember(send_id, name)
        return send_id

    def _remember(self, send_id, name):
        self._sent[send_id] = name
        if len(self._sent) > self.SENT_KEPT:
            self._sent.popitem(last=False)

    def _write(self, message):
        if self._closed:
            raise ConnectionClosed("the connection is closed")
        try:
            self._sock.sendall(message)
        except OSError as error:
            self._shut()
            raise ConnectionClosed("sending failed: %s" % error) from None

    def _read(self, timeout):
        """One message from the socket, or None after timeout seconds."""
        deadline = time.monotonic() + max(0.0, timeout)
        while True:
            if len(self._buffer) >= 4:
                size = struct.unpack_from("<I", self._buffer, 0)[0]
                if size < c.REPLY_HEADER_SIZE:
                    self._shut()
                    raise ConnectionClosed("the server sent a message of size %d" % size)
                if len(self._buffer) >= size:
                    message = bytes(self._buffer[:size])
                    del self._buffer[:size]
                    return self._received(Reply(message))
            if self._closed:
                raise ServerQuit() if self.quit else ConnectionClosed("the connection is closed")
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self._sock.settimeout(left)
            try:
                chunk = self._sock.recv(65536)
            except socket.timeout:
                return None
            except OSError as error:
                self._shut()
                raise ConnectionClosed("the connection broke: %s" % error) from None
            if not chunk:
                self._shut()
                raise ServerQuit() if self.quit else ConnectionClosed("the server closed the connection")
            self._buffer += chunk

    def _add_datum(self, definitions, define_id, entry, request, **fields):
        definitions.setdefault(define_id, []).append(entry)
        send_id = self.send(request, **fields)
        self._datums_sent[send_id] = (definitions, define_id, entry)
        if len(self._datums_sent) > self.SENT_KEPT:
            self._datums_sent.popitem(last=False)
        return send_id

    def _datum_refused(self, reply):
        """Takes out the datum of a refused add (the codes and indexes its request is refused with). An exception
        sent later carries the send id of the last message the server handled, which may be that add's: for the
        one such code an add can get too, 11, the datum goes only when the add passed one of the server's bounds
        on the definitions the session held when the server took it."""
        if (reply.exception, reply.index) not in _DATUM_REFUSALS.get(reply.request, ()):
            return
        added = self._datums_sent.get(reply.send_id)
        if not added or (reply.exception == 11 and not self._add_passed_bound(reply.send_id, reply.request)):
            return
        del self._datums_sent[reply.send_id]
        definitions, define_id, entry = added
        entries = definitions.get(define_id, [])
        at = next((i for i, e in enumerate(entries) if e is entry), None)  # that datum, not an equal one
        if at is not None:
            del entries[at]

    def _add_passed_bound(self, send_id, request):
        """Whether the add of send_id passed a bound of _DATUM_BOUNDS, counted on what the session held before
        it: the client's definitions less that datum and the datums added after it (every refusal of an earlier
        add has come before this exception)."""
        definitions, define_id, entry = self._datums_sent[send_id]
        sent = list(self._datums_sent)
        later = {id(self._datums_sent[s][2]) for s in sent[sent.index(send_id):]}
        held = {d: [e for e in entries if id(e) not in later] for d, entries in definitions.items()}
        mine = held.get(define_id, [])
        bounds = _DATUM_BOUNDS[request]
        return ((not mine and sum(1 for entries in held.values() if entries) >= bounds["definitions"]) or
                len(mine) >= bounds["datums"] or
                sum(bounds["size"](e) for e in mine) + bounds["size"](entry) > bounds["bytes"] or
                sum(len(entries) for entries in held.values()) >= bounds["session datums"])

    def _received(self, reply):
        if reply.id == 1:
            reply.request = self._sent.get(reply.send_id)
            self._datum_refused(reply)
        if reply.id == 3:
            self.quit = True
            self._shut()
            raise ServerQuit(reply)
        return reply

    def _checked(self, reply, send_id):
        if reply.id == 1 and send_id is not None and reply.send_id == send_id:
            raise RequestRefused(reply)
        return reply

    def _shut(self):
        if not self._closed:
            self._closed = True
            try:
                self._sock.close()
            except OSError:
                pass


# The refusals of the requests that add a datum, (code, index): the datum was not added.
_DATUM_REFUSALS = {
    "AddToDataDefinition": {(2, 2), (2, 3), (7, 2), (7, 3), (27, 4), (11, c.NO_PARAMETER), (29, 6)},
    "AddToClientDataDefinition": {(19, 2), (19, 3), (29, 5), (11, c.NO_PARAMETER)},
}


# The bounds whose passing an add is refused with 11 for (clients/PROTOCOL.md, the two requests): definitions of
# the session, datums of a definition, bytes of a definition (a text of variable length counts 1024) and datums
# of all the session's definitions.
_AREA_TYPE_SIZES = {-1: 1, -2: 2, -3: 4, -4: 8, -5: 4, -6: 8}
_DATUM_BOUNDS = {
    "AddToDataDefinition": {"definitions": 1000, "datums": 1000, "bytes": 65536, "session datums": 10000,
                            "size": lambda e: 1024 if e[0] == c.DATUM_STRINGV else c.DATUM_SIZES.get(e[0], 0)},
    "AddToClientDataDefinition": {"definitions": 1000, "datums": 8192, "bytes": 8192, "session datums": 32768,
                                  "size": lambda e: e[0] if e[0] > 0 else _AREA_TYPE_SIZES.get(e[0], 0)},
}


def _pack_datum(datum_type, value):
    if datum_type == c.DATUM_INT32:
        return struct.pack("<i", int(value))
    if datum_type == c.DATUM_INT64:
        return struct.pack("<q", int(value))
    if datum_type == c.DATUM_FLOAT32:
        return struct.pack("<f", value)
    if datum_type == c.DATUM_FLOAT64:
        return struct.pack("<d", value)
    if datum_type in (c.DATUM_LATLONALT, c.DATUM_XYZ):
        return struct.pack("<3d", *value)
    size = c.DATUM_SIZES.get(datum_type)
    if isinstance(value, str):
        raw = _windows_text("text", value) + b"\0"
        if datum_type == c.DATUM_STRINGV:
            return raw
        if len(raw) > size:
            raise ValueError("text too long for a %d-byte datum" % size)
        return raw.ljust(size, b"\0")
    raw = bytes(value)
    if size and len(raw) != size:
        raise ValueError("datum type %d takes %d bytes" % (datum_type, size))
    return raw


_AREA_TYPES = {-1: "<b", -2: "<h", -3: "<i", -4: "<q", -5: "<f", -6: "<d"}


def _unpack_area_datum(size_or_type, data, position):
    if size_or_type in _AREA_TYPES:
        fmt = _AREA_TYPES[size_or_type]
        return struct.unpack_from(fmt, data, position)[0], position + struct.calcsize(fmt)
    if size_or_type <= 0:
        raise VelaLinkError("client-data datum of size or type %d" % size_or_type)
    return bytes(data[position:position + size_or_type]), position + size_or_type


def _unpack_datum(datum_type, data, position):
    if datum_type in (c.DATUM_INT32, c.DATUM_INT64, c.DATUM_FLOAT32, c.DATUM_FLOAT64):
        fmt = {1: "<i", 2: "<q", 3: "<f", 4: "<d"}[datum_type]
        return struct.unpack_from(fmt, data, position)[0], position + struct.calcsize(fmt)
    if datum_type in (c.DATUM_LATLONALT, c.DATUM_XYZ):
        return struct.unpack_from("<3d", data, position), position + 24
    if datum_type == c.DATUM_STRINGV:
        end = data.index(b"\0", position)
        length = end - position
        return data[position:end].decode("cp1252", "replace"), position + (length & ~3) + 4
    size = c.DATUM_SIZES.get(datum_type)
    if size is None:
        raise VelaLinkError("datum type %r has no size this client knows" % datum_type)
    raw = data[position:position + size]
    if c.DATUM_STRING8 <= datum_type <= c.DATUM_STRING260:
        return raw.split(b"\0", 1)[0].decode("cp1252", "replace"), position + size
    return bytes(raw), position + size
