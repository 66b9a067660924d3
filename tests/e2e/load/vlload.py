"""Native Linux load clients for host.exe -SERVE over loopback TCP, shared by the frame tests and the benchmark.

The host runs under Wine in a prefix of its own (through tests/wine/run-test.sh); the clients run here, outside
Wine, so that their own work does not count against the host's wineserver. Each kind of client runs in a process
of its own and reports a dict:

- periodic: n sessions, each one data definition of m float64 datums of the user aircraft asked for at every
  visual frame; replies per second, the longest gap between two replies (in frames), exceptions, lost sessions;
  optionally a Test every few milliseconds on the first session, with its round trips.
- pingpong: one session keeping `inflight` Tests outstanding, sending the next as each echo arrives; every echo
  must come back in order.
- heavy: one session with a definition of 255 STRING256 datums (65,280-byte answers) and 1000 requests of it at
  every visual frame, reading everything as fast as it can.
- churn: short sessions opened and closed at a rate, each served once (Open, a data request answered once).
- sessions: n sessions of one of the kinds of client work below, reading everything; what arrived, exceptions and
  closes: "onset" (r changed-only requests on each write of one 8192-byte client-data area), "unchanged" (255
  STRING256 datums whose values do not change, r changed-only requests every visual frame), "heavy" (255 STRING256
  datums, r requests every visual frame, read whole).
- writer: one session writing the same 8192 bytes into the client-data area a number of times a second.
"""

import multiprocessing
import os
import re
import selectors
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "clients", "python"))

from velalink import constants as c  # noqa: E402
from velalink.client import build_open, build_request  # noqa: E402

FPS = 60
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")  # the unit of /proc/<pid>/stat's processor times
REPLY_EXCEPTION, REPLY_OPEN, REPLY_QUIT, REPLY_OBJECT_DATA, REPLY_TEST_ECHO = 1, 2, 3, 8, 0x10001
REPLY_CLIENT_DATA = 16
AREA_NAME, AREA_SIZE = "budget area", 8192
DATUMS = [("PLANE ALTITUDE", "feet"), ("PLANE ALTITUDE", "meters"), ("PLANE LATITUDE", "degrees"),
          ("PLANE LATITUDE", "radians"), ("PLANE LONGITUDE", "degrees"), ("PLANE LONGITUDE", "radians"),
          ("PLANE HEADING DEGREES TRUE", "degrees"), ("PLANE HEADING DEGREES TRUE", "radians"),
          ("AIRSPEED TRUE", "knots"), ("AIRSPEED INDICATED", "knots")]
READY = "host: serving VelaLink clients"


# The clients an endpoint may serve at most (the server cuts larger numbers to it).
ENDPOINT_MOST_CLIENTS = 1000


def endpoint_list(max_clients=600):
    """An IPv4 endpoint of max_clients; past what one endpoint serves, an IPv6 endpoint as large beside it."""
    entry = ("<Endpoint><Protocol>%s</Protocol><Scope>local</Scope><Port>0</Port><MaxClients>%d</MaxClients>"
             "<DisableNagle>true</DisableNagle></Endpoint>")
    n = min(max_clients, ENDPOINT_MOST_CLIENTS)
    entries = entry % ("IPv4", n) + (entry % ("IPv6", n) if max_clients > ENDPOINT_MOST_CLIENTS else "")
    return '<?xml version="1.0"?>\n<Document>%s</Document>\n' % entries


class Host:
    """host.exe -SERVE -FRAMESTATS in a prefix of its own; its lines are kept with the time each arrived."""

    ended = "host: shut-down complete"  # the last line of a clean end (interrupt)

    def __init__(self, wine_root, host_exe, runner, name, arguments=(), max_clients=600, endpoints=None):
        """endpoints: the endpoint list's text (VelaLink.xml) in place of the TCP endpoint of max_clients."""
        self.wine_root, self.name = os.path.abspath(wine_root), name
        self.prefix = os.path.join(self.wine_root, name)
        settings = self.settings = os.path.join(self.wine_root, name + "-settings")
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "VelaLink.xml"), "w") as f:
            f.write(endpoints or endpoint_list(max_clients))
        windows_settings = "Z:" + settings.replace("/", "\\")
        self._start(runner, host_exe, ["-CFGDIR:" + windows_settings, "-SERVE", "-FRAMESTATS"] + list(arguments))

    def _start(self, runner, program, arguments):
        """Runs the program through the runner in the prefix self.name; its lines are followed from here on."""
        self.program_name = os.path.basename(program)
        self.output_path = os.path.join(self.wine_root, self.name + ".host.txt")
        self._output = open(self.output_path, "wb")
        self.process = subprocess.Popen([runner, self.wine_root, self.name, program] + list(arguments),
                                        stdout=self._output, stderr=subprocess.STDOUT, start_new_session=True)
        self.lines = []  # (arrival time, line)
        self._lock = threading.Lock()
        self._stop = False
        self._tail = threading.Thread(target=self._follow, daemon=True)
        self._tail.start()
        self.port = None
        self.port6 = None  # with an IPv6 endpoint beside (more clients than one endpoint serves)
        self.interrupted_at = 0.0

    def _follow(self):
        with open(self.output_path, "rb") as f:
            pending = b""
            while not self._stop:
                chunk = f.read()
                if not chunk:
                    if self.process.poll() is not None:
                        chunk = f.read()  # what it wrote between the read above and its end
                        if not chunk:
                            self._stop = True
                            continue
                    else:
                        time.sleep(0.005)
                        continue
                now = time.monotonic()
                pending += chunk
                *complete, pending = pending.split(b"\n")
                with self._lock:
                    self.lines.extend((now, line.decode("utf-8", "replace").rstrip("\r")) for line in complete)

    def text(self):
        with self._lock:
            return "\n".join(line for _, line in self.lines)

    def wait_ready(self, timeout=300.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            text = self.text()
            if READY in text:
                found = re.search(r"VelaLink_Port_IPv4 = (\d+)", text)
                if found:
                    self.port = int(found.group(1))
                    found6 = re.search(r"VelaLink_Port_IPv6 = (\d+)", text)
                    self.port6 = int(found6.group(1)) if found6 and found6.group(1) != "0" else None
                    return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.05)
        return False

    def ready(self):
        """This host once it serves; one that does not is ended and raised with what it printed."""
        if not self.wait_ready():
            text = self.text()
            self.close()
            raise RuntimeError("the host did not come up:\n" + text)
        return self

    def frame_lines(self, since=0.0, until=None):
        """(arrival time, frames, milliseconds on the host's clock) of the host's frame stats lines that arrived
        in the window."""
        with self._lock:
            lines = list(self.lines)
        found = []
        for at, line in lines:
            if at < since or (until is not None and at > until):
                continue
            m = re.search(r"frame stats: frames=(\d+) .* stats_ms=(\d+)", line)
            if m:
                found.append((at, int(m.group(1)), int(m.group(2))))
        return found

    def frames_per_second(self, since, until):
        """Frames a second over the window on the host's own clock: the frames of the stats lines after the first
        in it, over the milliseconds those lines span (each line counts the frames and the time since the one
        before; their arrival here is late by as much as a busy machine holds up the pipe). 0 when fewer than
        two lines came: no frame ran for a second or more."""
        lines = self.frame_lines(since, until)
        if len(lines) < 2:
            return 0.0
        return 1000.0 * sum(n for _, n, _ in lines[1:]) / sum(ms for _, _, ms in lines[1:])

    def machine_stall_frames(self, since, until):
        """The longest gap between the host's frames in the window, in frames, in the seconds whose longest piece
        of client work was under a frame: a stall of the whole process on a machine short of processors, which
        no client caused (a client's work that holds the frames shows as a long piece of work)."""
        with self._lock:
            lines = list(self.lines)
        longest = 0.0
        for at, line in lines:
            if at < since or (until is not None and at > until):
                continue
            gap = re.search(r"max_frame_gap_ms=([\d.]+)", line)
            work = re.search(r"longest_work_us=(\d+)", line)
            if gap and work and int(work.group(1)) < 1e6 / FPS:
                longest = max(longest, float(gap.group(1)) * FPS / 1000.0)
        return longest

    def assert_watcher_gap(self, test, watched, since, until):
        """A watcher's longest wait for its data (merge_periodic's figures) within 10 frames of what a busy machine
        made: the host's own stall (machine_stall_frames) and the watchers' process's own (its longest time between
        two turns of its loop, during which it read nothing and its data waited in the socket). A host that holds
        the frames or a watcher's data shows as a long wait while both go on."""
        stall, own = self.machine_stall_frames(since, until), watched["stall_frames"]
        test.assertLess(watched["gap_frames"], 10.0 + stall + own,
                        "a watcher's longest wait for its data, in frames (beside the host's own stall of %.1f, when "
                        "no client's work held it, and the watchers' own of %.1f)" % (stall, own))

    def longest_line_gap(self, since, until):
        lines = self.frame_lines(since, until)
        times = [since] + [at for at, _, _ in lines] + [until]
        return max(b - a for a, b in zip(times, times[1:]))

    def interrupt(self, ended=None):
        """Ctrl+C (SIGINT to the host's process group); the seconds until the host printed that its shut-down
        was complete (None: not within 30 s). The process is then waited for."""
        ended = ended or self.ended
        start = self.interrupted_at = time.monotonic()
        try:
            os.killpg(self.process.pid, signal.SIGINT)
        except ProcessLookupError:
            pass
        took = None
        while time.monotonic() - start < 30:
            with self._lock:
                at = next((t for t, line in self.lines if ended in line), None)
            if at is not None:
                took = max(0.0, at - start)
                break
            if self.process.poll() is not None:
                # Its last lines: the follower stops once it has read the whole output of the ended process.
                for _ in range(1000):
                    if self._stop:
                        break
                    time.sleep(0.01)
                with self._lock:
                    at = next((t for t, line in self.lines if ended in line), None)
                took = None if at is None else max(0.0, at - start)
                break
            time.sleep(0.01)
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            pass
        return took

    def seconds_until(self, text):
        """Seconds from the last interrupt to the first line holding the text, or None."""
        with self._lock:
            at = next((t for t, line in self.lines if text in line and t >= self.interrupted_at), None)
        return None if at is None else at - self.interrupted_at

    def close(self):
        if self.process.poll() is None:
            self.interrupt()
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
        self._stop = True
        self._tail.join(5)
        self._output.close()
        # A host that ended well leaves nothing to look at in its settings folder (its crash report, its messages).
        if self.process.returncode == 0 and getattr(self, "settings", None):
            shutil.rmtree(self.settings, ignore_errors=True)

    def _prefix_processes(self):
        """(name, pid) of the processes of this prefix (the program, its wineserver, Wine's own helpers, the
        runner's shells), the name as Linux keeps it (its first 15 characters)."""
        prefix = os.path.join(self.wine_root, self.name)
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            # Any of the prefix's processes may end meanwhile (Wine's own helpers come and go): its files then
            # fail to open or to read (ESRCH), and it is left out.
            try:
                with open("/proc/%s/comm" % pid) as f:
                    name = f.read().strip()
                with open("/proc/%s/environ" % pid, "rb") as f:
                    environ = f.read()
            except OSError:
                continue
            if ("WINEPREFIX=" + prefix).encode() + b"\0" in environ + b"\0":
                yield name, pid

    def _program_or_server(self, name):
        """"server" for the prefix's wineserver, "program" for the program the runner started, else None."""
        if name.startswith("wineserver"):
            return "server"
        return "program" if name == self.program_name[:15] else None

    def program_and_server_pids(self):
        """("program" or "server", pid) of the program's processes and of its wineserver now."""
        return [(which, pid) for which, pid in ((self._program_or_server(name), pid)
                                                for name, pid in self._prefix_processes()) if which]

    def _program_and_server(self, read, pids=None):
        """read(pid) summed over the program's processes and over its wineserver's (those of pids, else those
        there now); one that ended (its files fail to read) counts nothing."""
        sums = {"program": 0, "server": 0}
        for which, pid in self.program_and_server_pids() if pids is None else pids:
            try:
                sums[which] += read(pid)
            except OSError:
                continue
        return sums["program"], sums["server"]

    def memory_kib(self):
        """Resident memory (KiB) of the program (host.exe) and of its prefix's wineserver, as Linux sees them."""
        def rss(pid):
            with open("/proc/%s/status" % pid) as f:
                return next((int(line.split()[1]) for line in f if line.startswith("VmRSS:")), 0)
        return self._program_and_server(rss)

    def cpu_seconds(self, pids=None):
        """Processor seconds (user and system) the program and its prefix's wineserver used so far (those of
        pids, from program_and_server_pids, else those there now)."""
        def used(pid):
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
        return self._program_and_server(used, pids)


class RunWaitSampler:
    """How long the host's main thread was ready to run but waited for a processor (Linux's schedstat, in ns),
    read every 20 ms on a thread from start() to stop(). That time passes on the clock the host reads while its
    work does not run: a preempted piece of work shows as long as the wait. Wine runs a process's first thread,
    the host's main thread, as the process's first Linux thread. (The wineserver's own waits are left out: most
    of them are the host's other threads' calls, not time the machine took.)"""

    def __init__(self, host, every=0.02):
        self.host, self.every = host, every
        self.samples = []  # (time, ns waited)
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        paths = ["/proc/%s/task/%s/schedstat" % (pid, pid)
                 for which, pid in self.host.program_and_server_pids() if which == "program"]
        while True:
            waited = 0
            for path in paths:
                try:
                    with open(path) as f:
                        waited += int(f.read().split()[1])
                except (OSError, IndexError, ValueError):
                    continue
            self.samples.append((time.monotonic(), waited))
            if self._stop.wait(self.every):
                return

    def held_us(self, start, end):
        """The time waited from the last sample at or before start to the first at or after end, in us."""
        samples = list(self.samples)
        if not samples:
            return 0
        before = next((ns for t, ns in reversed(samples) if t <= start), samples[0][1])
        after = next((ns for t, ns in samples if t >= end), samples[-1][1])
        return max(0, after - before) // 1000

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        self._thread.join(5)


class CpuSampler:
    """A Host's (or floor server's) processor seconds and its wineserver's, read every `every` seconds on a thread
    while in a `with` block, so that a window known only afterwards (run_clients's) can be read from them. The
    processes are looked for once (a walk of every process's environment is not free on a loaded machine)."""

    def __init__(self, host, every=0.25):
        self.host, self.every = host, every
        self.samples = []  # (time, program seconds, wineserver seconds)
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        pids = self.host.program_and_server_pids()
        while True:
            self.samples.append((time.monotonic(),) + self.host.cpu_seconds(pids))
            if self._stop.wait(self.every):
                return

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exception):
        self._stop.set()
        self._thread.join(5)

    def per_second(self, since, until):
        """(program, wineserver) processor seconds a second between the first sample at or after `since` and the
        last at or before `until`; None without two such samples."""
        inside = [sample for sample in self.samples if since <= sample[0] <= until]
        if len(inside) < 2 or inside[-1][0] <= inside[0][0]:
            return None
        (t0, p0, s0), (t1, p1, s1) = inside[0], inside[-1]
        return (p1 - p0) / (t1 - t0), (s1 - s0) / (t1 - t0)


# ---- the wire ------------------------------------------------------------------------------------------

class Session:
    """A TCP session, its bytes framed into (reply id, message) pairs."""

    def __init__(self, port, name, timeout=30.0):
        address = port if isinstance(port, tuple) else ("127.0.0.1", port)  # a port, or (address, port)
        self.sock = socket.create_connection(address, timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = bytearray()
        self.send_id = 1
        self.sock.sendall(build_open(1, name))
        while True:
            for reply_id, message in self.read():
                if reply_id == REPLY_OPEN:
                    return
                raise RuntimeError("Open answered with reply %d" % reply_id)

    def request(self, name, **fields):
        self.send_id += 1
        return build_request(name, self.send_id, **fields)

    def read(self):
        data = self.sock.recv(1 << 20)
        if not data:
            raise ConnectionError("closed by the server")
        return self.take(data)

    def take(self, data):
        buffer = self.buffer
        buffer += data
        out, at = [], 0
        while len(buffer) - at >= 12:
            size = struct.unpack_from("<I", buffer, at)[0]
            if len(buffer) - at < size:
                break
            out.append((struct.unpack_from("<I", buffer, at + 8)[0], bytes(buffer[at:at + size])))
            at += size
        del buffer[:at]
        return out


def test_message(send_id, value):
    return struct.pack("<IIIII", 20, c.PROTOCOL_VERSION, 0xF0000003, send_id, value)


def data_setup(session, datums, period=c.PERIOD_VISUAL_FRAME, flags=0, requests=1, datum_type=c.DATUM_FLOAT64,
               names=None):
    batch = b""
    for i in range(datums):
        name, units = names[i % len(names)] if names else DATUMS[i % len(DATUMS)]
        batch += session.request("AddToDataDefinition", DefineID=1, DatumName=name, UnitsName=units,
                                 DatumType=datum_type, fEpsilon=0.0, DatumID=c.NO_DATUM_ID)
    for r in range(requests):
        batch += session.request("RequestDataOnSimObject", RequestID=r + 1, DefineID=1, ObjectID=c.USER_OBJECT,
                                 Period=period, Flags=flags)
    session.sock.sendall(batch)


def percentile(values, p):
    if not values:
        return 0.0
    values = sorted(values)
    return values[min(len(values) - 1, int(p * len(values)))]


# ---- the kinds of client -------------------------------------------------------------------------------

class Arrivals:
    """One connection's data: how much came in the measuring window, the longest wait between two there, and
    which answers came (a key for each, the same for every connection that is sent that answer), so that a
    process's connections are credited with the answers they got of the frames the window saw."""

    def __init__(self, frames=None):
        self.count, self.last, self.gap = 0, None, 0.0
        self.frames = frames  # the process's FirstSeen, or None
        self.keys = []
        self._seen = {}

    def note(self, at, window, key=None):
        if key is not None and self.frames is not None:
            # The nth copy of equal bytes (two frames of equal values) is one answer, the n+1th another.
            n = self._seen[key] = self._seen.get(key, 0) + 1
            self.keys.append((key, n))
            self.frames.note((key, n), at)
        if at > window.end:
            return  # read after the window for the answers its frames owed, nothing more
        if at >= window.start:
            if self.last is not None:
                self.gap = max(self.gap, at - self.last)
            elif at - window.start > self.gap:
                self.gap = at - window.start
            self.count += 1
        self.last = at

    def close(self, end_at, window):
        end_at = min(end_at, window.end)
        if self.last is not None:
            self.gap = max(self.gap, end_at - max(self.last, window.start))

    def answered(self, window):
        """The answers it got (by the window's end and the grace after it) of the frames the window saw."""
        return sum(1 for k in self.keys if window.start <= self.frames.first[k] <= window.end)


class FirstSeen:
    """When a load process first saw each answer on any of its connections: when its frame's answers went out.
    A connection's replies a second are those of the window's frames it got, by then or a little after (a reply
    written late in a gathered write with the next frames' is not lost); counted by their arrival in the window
    alone, a connection written once every few frames (many clients, the platform's write rate) gained or lost
    a whole write's replies at each edge of the window, the floor server's as much as the host's."""

    # How long a process reads on after the window for what its frames still owe.
    GRACE_S = 1.0

    def __init__(self):
        self.first = {}

    def note(self, key, at):
        if key not in self.first or at < self.first[key]:
            self.first[key] = at


class Turns:
    """The longest time between two turns of a load process's loop in the window: its own lag."""

    def __init__(self):
        self.stall, self.at = 0.0, None

    def turn(self, now, window):
        if now > window.end:
            return
        if self.at is not None and self.at >= window.start:
            self.stall = max(self.stall, now - self.at)
        self.at = now


def arrival_figures(arrivals, turns, end_at, window):
    """A load process's report of its connections' data: the slowest and mean rates (the window's frames
    answered a second where the arrivals carry keys, else arrivals in the window a second), the slowest by
    arrivals in the window alone (slowest_arrived), the longest gap and its own longest stall (in frames)."""
    span = max(1e-9, min(end_at, window.end) - window.start)
    for a in arrivals:
        a.close(end_at, window)
    arrived = [a.count / span for a in arrivals]
    rates = [a.answered(window) / span if a.frames is not None else r for a, r in zip(arrivals, arrived)]
    return {"clients": len(arrivals), "slowest": min(rates), "mean": sum(rates) / len(rates),
            "slowest_arrived": min(arrived),
            "gap_frames": max(a.gap for a in arrivals) * FPS, "stall_frames": turns.stall * FPS}


def readable(selector, timeout):
    """(session, its messages) for each session of the selector with data; (session, None) for one the server
    closed, which leaves the selector."""
    for key, _ in selector.select(timeout):
        s = key.data
        try:
            messages = s.read()
        except (BlockingIOError, InterruptedError):
            continue
        except (ConnectionError, OSError):
            selector.unregister(s.sock)
            yield s, None
            continue
        yield s, messages


def longest_work(host, start, end):
    """The longest single piece of client work the host's frame stats named in the window: (microseconds, what)."""
    best = (0, "none")
    for at, line in list(host.lines):
        found = re.search(r'longest_work_us=(\d+) longest_work="([^"]*)"', line)
        if found and start <= at <= end and int(found.group(1)) > best[0]:
            best = (int(found.group(1)), found.group(2))
    return best

def longest_unheld_work(host, waits, start, end):
    """The longest piece of client work in the window on the clock the host reads, less the time the machine held
    the host up around its second (waits.held_us, from the second's start less 0.5 s, for the stats line's delay
    on its way here): (that, what, the piece as the host measured it, the time held). A preempted piece counts
    time it did not run; what is left is at most what it ran, so a piece that ran too long still shows in a
    second the machine left the host alone."""
    best = (0, "none", 0, 0)
    for at, line in list(host.lines):
        found = re.search(r'longest_work_us=(\d+) longest_work="([^"]*)"', line)
        period = re.search(r"\bstats_ms=(\d+)", line)
        if not (found and period and start <= at <= end):
            continue
        took = int(found.group(1))
        held = waits.held_us(at - int(period.group(1)) / 1000.0 - 0.5, at)
        if took - held > best[0] or best[1] == "none":
            best = (took - held, found.group(2), took, held)
    return best


def periodic_worker(port, n, datums, flags, test_every, window, out):
    """n sessions of visual-frame data; the window [window.start, window.end] in monotonic time."""
    sessions, lost, exceptions = [], 0, 0
    try:
        for i in range(n):
            s = Session(port, "periodic %d" % i)
            data_setup(s, datums, flags=flags)
            s.sock.setblocking(False)
            sessions.append(s)
    except Exception as error:  # noqa: BLE001 - reported, not raised across processes
        window.ready()
        out.put({"kind": "periodic", "error": "set-up: %s" % error})
        return
    window.ready()
    selector = selectors.DefaultSelector()
    state, frames = {}, FirstSeen()
    for s in sessions:
        selector.register(s.sock, selectors.EVENT_READ, s)
        state[s] = Arrivals(frames)
    watcher = sessions[0]
    rtts, test_sent, test_seq, next_test = [], None, 0, 0.0
    turns = Turns()
    while True:
        now = time.monotonic()
        if now >= window.end + FirstSeen.GRACE_S:
            break
        turns.turn(now, window)
        if test_every and test_sent is None and now >= max(next_test, window.start):
            test_seq += 1
            watcher.sock.sendall(test_message(1000 + test_seq, test_seq))
            test_sent, next_test = now, now + test_every
        for s, messages in readable(selector, 0.005):
            if messages is None:
                lost += now <= window.end  # after it, the host may have been ended
                continue
            at = time.monotonic()
            for reply_id, message in messages:
                if reply_id == REPLY_OBJECT_DATA:
                    state[s].note(at, window, message[12:])  # past the size, version and id: the same for all
                elif reply_id == REPLY_TEST_ECHO and s is watcher and test_sent is not None:
                    if window.start <= at <= window.end:
                        rtts.append(at - test_sent)
                    test_sent = None
                elif reply_id == REPLY_EXCEPTION:
                    exceptions += 1
    out.put(dict(arrival_figures(list(state.values()), turns, time.monotonic(), window),
                 kind="periodic", lost=lost, exceptions=exceptions, rtt_p50=percentile(rtts, 0.5),
                 rtt_p99=percentile(rtts, 0.99), tests=len(rtts)))
    for s in sessions:
        s.sock.close()


def pingpong_worker(port, inflight, window, out):
    try:
        s = Session(port, "pingpong")
    except Exception as error:  # noqa: BLE001
        window.ready()
        out.put({"kind": "pingpong", "error": "set-up: %s" % error})
        return
    s.sock.settimeout(1.0)
    window.ready()
    sent = answered = counted = 0
    expected, in_order, closed = 1, True, False
    rtts, sent_at = [], {}
    batch = b""
    for _ in range(inflight):
        sent += 1
        sent_at[sent] = time.monotonic()
        batch += test_message(sent + 1, sent)
    s.sock.sendall(batch)
    while time.monotonic() < window.end:
        try:
            messages = s.read()
        except socket.timeout:
            continue
        except (ConnectionError, OSError):
            closed = True
            break
        now = time.monotonic()
        batch = b""
        for reply_id, message in messages:
            if reply_id != REPLY_TEST_ECHO:
                continue
            value = struct.unpack_from("<I", message, 28)[0]
            if value != expected:
                in_order = False
            expected = value + 1
            answered += 1
            began = sent_at.pop(value, None)
            if now >= window.start:
                counted += 1
                if began is not None and len(rtts) < 200000:
                    rtts.append(now - began)
            sent += 1
            sent_at[sent] = now
            batch += test_message(sent + 1, sent)
        if batch:
            s.sock.sendall(batch)
    out.put({"kind": "pingpong", "inflight": inflight, "per_second": counted / max(1e-9, time.monotonic() - window.start),
             "in_order": in_order, "closed": closed, "rtt_p50": percentile(rtts, 0.5),
             "rtt_p99": percentile(rtts, 0.99)})
    s.sock.close()


def heavy_worker(port, window, out, requests=1000, datums=255):
    """The heavy session, set up again whenever the server closes it; reads and drops everything."""
    received = closes = answers = exceptions = 0
    refused = []
    first = True
    while time.monotonic() < window.end:
        try:
            s = Session(port, "heavy")
            data_setup(s, datums, requests=requests, datum_type=c.DATUM_STRING256, names=[("TITLE", "")])
            s.sock.settimeout(0.5)
            if first:
                window.ready()
                first = False
        except Exception:  # noqa: BLE001 - the server may be busy; try again
            time.sleep(0.1)
            continue
        while time.monotonic() < window.end:
            try:
                messages = s.read()
            except socket.timeout:
                continue
            except (ConnectionError, OSError):
                closes += 1
                break
            for reply_id, message in messages:
                if reply_id == REPLY_OBJECT_DATA:
                    answers += 1
                    if time.monotonic() >= window.start:
                        received += len(message)
                elif reply_id == REPLY_EXCEPTION and len(refused) < 5:
                    exceptions += 1
                    refused.append(struct.unpack_from("<I", message, 12)[0])
        s.sock.close()
    out.put({"kind": "heavy", "mb_per_second": received / 1e6 / max(1e-9, window.end - window.start), "closes": closes,
             "answers": answers, "exceptions": exceptions, "refused": refused})


def churn_worker(port, per_second, window, out):
    """Short sessions: Open, one datum asked for once, its answer, close."""
    attempted = served = 0
    waits = []
    window.ready()
    next_at = time.monotonic()
    while time.monotonic() < window.end:
        now = time.monotonic()
        if now < next_at:
            time.sleep(next_at - now)
        next_at += 1.0 / per_second
        attempted += 1
        began = time.monotonic()
        try:
            s = Session(port, "short", timeout=10.0)
            data_setup(s, 1, period=c.PERIOD_ONCE)
            done = False
            while not done:
                for reply_id, _ in s.read():
                    done = done or reply_id == REPLY_OBJECT_DATA
            served += 1
            waits.append(time.monotonic() - began)
            s.sock.close()
        except Exception:  # noqa: BLE001 - counted as not served
            pass
    out.put({"kind": "churn", "attempted": attempted, "served": served, "wait_p99": percentile(waits, 0.99)})


# The readers' pieces of the area in the changing rows (offset, size or code, epsilon): 64 bytes, a float64 with an
# epsilon of 1 and 64 bytes further on; the rest of the area is outside them.
PIECES_SPLIT = ((0, 64, 0.0), (64, -6, 1.0), (4096, 64, 0.0))
INSIDE_AT, EPSILON_AT, OUTSIDE_AT = 8, 64, 2048  # where a changing writer changes bytes


def client_data_setup(session, requests=0, create=False, flags=c.FLAG_CHANGED, pieces=None):
    """The area bound to id 1 (created when asked), definition 1 of its whole 8192 bytes (or of `pieces`), and
    `requests` requests of it on each write."""
    batch = session.request("MapClientDataNameToID", szClientDataName=AREA_NAME, ClientDataID=1)
    if create:
        batch += session.request("CreateClientData", ClientDataID=1, dwSize=AREA_SIZE, Flags=0)
    for offset, size, epsilon in pieces or ((0, AREA_SIZE, 0.0),):
        batch += session.request("AddToClientDataDefinition", DefineID=1, dwOffset=offset, dwSizeOrType=size,
                                 fEpsilon=epsilon, DatumID=c.NO_DATUM_ID)
    for r in range(requests):
        batch += session.request("RequestClientData", ClientDataID=1, RequestID=r + 1, DefineID=1,
                                 Period=c.PERIOD_ON_SET, Flags=flags, origin=0, interval=0, limit=0)
    session.sock.sendall(batch)


def sessions_setup(session, what, requests):
    if what == "onset":
        client_data_setup(session, requests)
    elif what == "onset_split":
        client_data_setup(session, requests, pieces=PIECES_SPLIT)
    elif what == "unchanged":
        data_setup(session, 255, requests=requests, flags=1, datum_type=c.DATUM_STRING256, names=[("TITLE", "")])
    elif what == "heavy":
        data_setup(session, 255, requests=requests, datum_type=c.DATUM_STRING256, names=[("TITLE", "")])
    else:
        raise ValueError(what)


def sessions_worker(port, n, what, requests, window, out):
    """n sessions of one kind of client work (see the module's text), each read as fast as it comes."""
    sessions = []
    try:
        for i in range(n):
            s = Session(port, "%s %d" % (what, i))
            sessions_setup(s, what, requests)
            s.sock.setblocking(False)
            sessions.append(s)
    except Exception as error:  # noqa: BLE001
        window.ready()
        out.put({"kind": what, "error": "set-up: %s" % error})
        return
    window.ready()
    selector = selectors.DefaultSelector()
    for s in sessions:
        selector.register(s.sock, selectors.EVENT_READ, s)
    replies = received = exceptions = closes = 0
    codes = {}
    while time.monotonic() < window.end:
        for s, messages in readable(selector, 0.05):
            if messages is None:
                closes += 1
                continue
            counted = time.monotonic() >= window.start
            for reply_id, message in messages:
                if reply_id == REPLY_EXCEPTION:
                    exceptions += 1
                    code = struct.unpack_from("<I", message, 12)[0]
                    codes[code] = codes.get(code, 0) + 1
                elif counted:
                    replies += 1
                    received += len(message)
    span = max(1e-9, window.end - window.start)
    out.put({"kind": what, "sessions": n, "replies_per_second": replies / span, "mb_per_second": received / 1e6 / span,
             "exceptions": exceptions, "exception_codes": codes, "closes": closes})
    for s in sessions:
        s.sock.close()


def changing_write(data, k, changes):
    """The area's bytes of the writer's k-th write: `changes` names what moves from the last ("inside": a byte
    of a reader's piece, "outside": a byte no reader's piece covers, "epsilon": the float64 by less than its
    epsilon), each letting the readers' answers move or not as the name says."""
    if "inside" in changes:
        data[INSIDE_AT] = k & 0xFF
    if "outside" in changes:
        data[OUTSIDE_AT] = k & 0xFF
    if "epsilon" in changes:
        struct.pack_into("<d", data, EPSILON_AT, 100.0 + 0.25 * (k % 2))
    return bytes(data)


def writer_worker(port, per_second, window, out, changes=()):
    """Creates the client-data area and writes 8192 bytes into it per_second times a second: the same bytes, or
    bytes changed as changing_write says."""
    try:
        s = Session(port, "writer")
        client_data_setup(s, create=True)
        s.sock.setblocking(False)
    except Exception as error:  # noqa: BLE001
        window.ready()
        out.put({"kind": "writer", "error": "set-up: %s" % error})
        return
    window.ready()
    data = bytearray(AREA_SIZE)
    struct.pack_into("<d", data, EPSILON_AT, 100.0)
    written = exceptions = k = 0
    next_at = time.monotonic()
    while time.monotonic() < window.end:
        now = time.monotonic()
        if now < next_at:
            time.sleep(min(next_at - now, 0.005))
        else:
            next_at += 1.0 / per_second
            message = s.request("SetClientData", ClientDataID=1, DefineID=1, Flags=0, dwReserved=0,
                                cbUnitSize=AREA_SIZE, pDataSet=changing_write(data, k, changes))
            k += 1
            s.sock.setblocking(True)
            s.sock.sendall(message)
            s.sock.setblocking(False)
            if now >= window.start:
                written += 1
        try:
            for reply_id, _ in s.read():
                exceptions += reply_id == REPLY_EXCEPTION
        except (BlockingIOError, InterruptedError):
            pass
        except (ConnectionError, OSError):
            break
    out.put({"kind": "writer", "writes_per_second": written / max(1e-9, time.monotonic() - window.start),
             "exceptions": exceptions})
    s.sock.close()


def changing_writer_worker(port, per_second, changes, window, out):
    """writer_worker changing the bytes each write as changing_write says."""
    writer_worker(port, per_second, window, out, changes)


def sessions_plan(n, what, requests, per_process=16):
    plan = []
    while n > 0:
        k = min(per_process, n)
        plan.append((sessions_worker, (k, what, requests)))
        n -= k
    return plan


class Window:
    """The measuring window the clients share: unknown (infinitely far) until every client is set up."""

    def __init__(self, context, clients):
        self._times = context.Array("d", [0.0, 0.0])
        self._ready = context.Semaphore(0)
        self.clients = clients

    @property
    def start(self):
        return self._times[0] or float("inf")

    @property
    def end(self):
        return self._times[1] or float("inf")

    def ready(self):
        self._ready.release()

    def open(self, warm, seconds, timeout=300.0):
        """Waits for every client's set-up (false when one took longer than the timeout), then fixes the window."""
        deadline = time.monotonic() + timeout
        ok = all(self._ready.acquire(timeout=max(0.0, deadline - time.monotonic())) for _ in range(self.clients))
        now = time.monotonic()
        self._times[0], self._times[1] = now + warm, now + warm + seconds
        return ok


def run_clients(port, plan, seconds, warm=2.0):
    """Starts every client of the plan (a list of (worker, arguments after port)), waits until all are set up,
    measures over `seconds` after `warm` seconds more, and returns (window start, window end, reports).
    A list of ports (or (address, port) pairs) is shared out among the load processes in turn."""
    context = multiprocessing.get_context("fork")
    out = context.Queue()
    window = Window(context, len(plan))
    ports = port if isinstance(port, list) else [port]
    processes = [context.Process(target=worker, args=(ports[i % len(ports)],) + tuple(args) + (window, out),
                                 daemon=True)
                 for i, (worker, args) in enumerate(plan)]
    for p in processes:
        p.start()
    set_up = window.open(warm, seconds)
    start, end = window.start, window.end
    if not processes:
        time.sleep(max(0.0, end - time.monotonic()))
    reports = [] if set_up else [{"kind": "?", "error": "clients not set up within 300 s"}]
    for _ in processes:
        try:
            reports.append(out.get(timeout=end - time.monotonic() + 60))
        except Exception:  # noqa: BLE001
            reports.append({"kind": "?", "error": "a client did not report"})
    for p in processes:
        p.join(10)
        if p.is_alive():
            p.kill()
    return start, end, reports


def periodic_plan(clients, datums, flags=0, per_process=64, test_every=0.0):
    plan = []
    while clients > 0:
        n = min(per_process, clients)
        plan.append((periodic_worker, (n, datums, flags, test_every if not plan else 0.0)))
        clients -= n
    return plan


def merge_periodic(reports):
    periodic = [r for r in reports if r.get("kind") == "periodic" and "error" not in r]
    if not periodic:
        return None
    n = sum(r["clients"] for r in periodic)
    return {"clients": n, "slowest": min(r["slowest"] for r in periodic),
            "slowest_arrived": min(r.get("slowest_arrived", r["slowest"]) for r in periodic),
            "mean": sum(r["mean"] * r["clients"] for r in periodic) / n,
            "gap_frames": max(r["gap_frames"] for r in periodic), "lost": sum(r["lost"] for r in periodic),
            "stall_frames": max(r["stall_frames"] for r in periodic),
            "exceptions": sum(r["exceptions"] for r in periodic),
            "rtt_p99": periodic[0]["rtt_p99"], "rtt_p50": periodic[0]["rtt_p50"], "tests": periodic[0]["tests"]}


def errors(reports):
    return [r["error"] for r in reports if "error" in r]
