"""The floor for many clients' writes, for frames_bench.py's table (c): write_floor_server.exe (bench/, a bare
Winsock server under Wine that writes one message to every connection each 1/60 s, as the host's periodic data
does) with native Linux readers, measured the way vlload measures the host's periodic clients."""

import contextlib
import os
import re
import selectors
import socket
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "load"))
import vlload  # noqa: E402

MAX_MESSAGE = 65536  # the floor server's largest message


def bench_cpus():
    """The processors that the host and the floor server are both started on (FRAMES_BENCH_CPUS, a list such as
    "8-11" or "1,3,5,7"; default: the last window of the runner's width), or None where the runner makes no
    window or FRAMES_BENCH_CPUS is "runner" (each on the runner's next window, as it chooses). The runner gives each program it starts the next window of processors in turn, so that the host and
    the floor would each be measured on other processors, beside other neighbours (every run's first program
    gets the first window): a runner started on fewer than 8 processors keeps them as they are."""
    allowed = sorted(os.sched_getaffinity(0))
    given = os.environ.get("FRAMES_BENCH_CPUS", "").strip()
    if given == "runner":
        return None
    if given:
        chosen = set()
        for part in given.split(","):
            first, _, last = part.partition("-")
            chosen.update(range(int(first), int(last or first) + 1))
        return chosen
    if len(allowed) < 8:
        return None
    return set(allowed[-max(4, len(allowed) // 4):])


class StealSampler:
    """The share of the machine's processor time that its hypervisor gave to others (steal, /proc/stat) while
    the block ran: a swing of it moves a run's write rate however the writer behaves."""

    share = None

    @staticmethod
    def _ticks():
        try:
            with open("/proc/stat") as f:
                fields = [int(v) for v in f.readline().split()[1:]]
        except (OSError, ValueError):
            return None
        return (fields[7], sum(fields[:8])) if len(fields) >= 8 else None

    def __enter__(self):
        self.before = self._ticks()
        return self

    def __exit__(self, *_):
        after = self._ticks()
        if self.before and after and after[1] > self.before[1]:
            self.share = (after[0] - self.before[0]) / (after[1] - self.before[1])
        return False


def steal_text(share):
    """A run's steal for a line's end."""
    return "" if share is None else "  steal %.1f%%" % (share * 100)


# Steal bands (shares) for comparing write rates: within a band the hypervisor took about as much from both.
STEAL_BANDS = ((0.0, 0.01), (0.01, 0.02), (0.02, 0.04), (0.04, 0.08), (0.08, 1.01))


def print_rates_by_steal(host_rates, floor_rates):
    """Write calls a second of the host's rows and the floor's runs, each a list of (calls a second, steal share),
    averaged by the steal during each: one row to the next, the hypervisor took from 0.1% to a quarter of the
    machine, and a server's calls a second fall with it, so that a host row beside a floor run of another steal
    compares the two periods, not the two servers. The rows of every size are pooled: at 256 and 512 clients of 10
    and 100 datums their calls a second differ by less than a few points of steal make them swing."""
    print("    write calls a second by the steal during the run (mean, runs): host, floor, host over floor")
    for low, high in STEAL_BANDS:
        host = [r for r, share in host_rates if share is not None and low <= share < high]
        floor = [r for r, share in floor_rates if share is not None and low <= share < high]
        if not host and not floor:
            continue
        mean = lambda rates: sum(rates) / len(rates) if rates else 0  # noqa: E731
        print("    steal %s: host %s, floor %s%s" % (
            "%.0f%% or more" % (low * 100) if high > 1 else "%.0f to %.0f%%" % (low * 100, high * 100),
            "%.0f (%d)" % (mean(host), len(host)) if host else "-", "%.0f (%d)" % (mean(floor), len(floor)) if floor else "-",
            ", %.2fx" % (mean(host) / mean(floor)) if host and floor and mean(floor) else ""))


@contextlib.contextmanager
def started_on(cpus):
    """Whatever this thread starts meanwhile runs on those processors (None: as it would)."""
    if not cpus:
        yield
        return
    before = os.sched_getaffinity(0)
    os.sched_setaffinity(0, cpus)
    try:
        yield
    finally:
        os.sched_setaffinity(0, before)


class FloorServer(vlload.Host):
    """write_floor_server.exe in a prefix of its own, through the runner; its lines kept as the host's are."""

    ended = "write_floor_server: done"

    def __init__(self, wine_root, floor_exe, runner, name, connections, size, writers, wake="chain",
                 placement="shared"):
        self.wine_root, self.name = os.path.abspath(wine_root), name
        self._start(runner, floor_exe, [str(connections), str(size), str(writers), "0", wake, placement])

    def wait_ready(self, timeout=300.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = re.search(r"write_floor_server: port (\d+)", self.text())
            if found:
                self.port = int(found.group(1))
                return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.05)
        return False

    def values_of(self, since, until, name):
        """One field of its once-a-second lines that arrived in the window."""
        return [float(line.split(name + "=", 1)[1].split()[0]) for at, line in list(self.lines)
                if since <= at <= until and " " + name + "=" in line]


def floor_worker(port, n, window, out):
    """n connections to the floor server, read as fast as they come: per connection the messages a second and
    the longest wait between two (vlload.Arrivals), and frame numbers that did not follow on (none should)."""
    sockets = []
    try:
        for _ in range(n):
            s = socket.create_connection(("127.0.0.1", port), timeout=30.0)
            s.setblocking(False)
            sockets.append(s)
    except Exception as error:  # noqa: BLE001 - reported, not raised across processes
        window.ready()
        out.put({"kind": "periodic", "error": "floor set-up: %s" % error})
        return
    window.ready()
    selector = selectors.DefaultSelector()
    state, frames = {}, vlload.FirstSeen()
    for s in sockets:
        selector.register(s, selectors.EVENT_READ, s)
        state[s] = (vlload.Arrivals(frames), bytearray(), [None])  # arrivals, bytes not yet framed, last frame number
    lost = broken = skipped = 0
    turns = vlload.Turns()
    while True:
        now = time.monotonic()
        if now >= window.end + vlload.FirstSeen.GRACE_S:
            break
        turns.turn(now, window)
        for key, _ in selector.select(0.005):
            s = key.data
            try:
                data = s.recv(1 << 20)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                data = b""
            if not data:
                lost += now <= window.end
                selector.unregister(s)
                continue
            at = time.monotonic()
            arrivals, buffer, last_frame = state[s]
            buffer += data
            taken = 0
            while len(buffer) - taken >= 8:
                size, frame = struct.unpack_from("<II", buffer, taken)
                if size < 8 or size > MAX_MESSAGE:
                    broken += 1  # not the floor server's framing: the rest of this connection is not read
                    selector.unregister(s)
                    taken = len(buffer)
                    break
                if len(buffer) - taken < size:
                    break
                taken += size
                if last_frame[0] is not None and frame != last_frame[0] + 1:
                    skipped += 1
                last_frame[0] = frame
                arrivals.note(at, window, frame)
            del buffer[:taken]
    report = dict(vlload.arrival_figures([a for a, _, _ in state.values()], turns, time.monotonic(), window),
                  kind="periodic", lost=lost, exceptions=0, rtt_p50=0.0, rtt_p99=0.0, tests=0, skipped=skipped)
    if broken:
        report["error"] = "%d connections sent bytes not framed as the floor server's" % broken
    out.put(report)
    for s in sockets:
        s.close()


def floor_plan(clients, per_process=64):
    plan = []
    while clients > 0:
        n = min(per_process, clients)
        plan.append((floor_worker, (n,)))
        clients -= n
    return plan


def measure(wine_root, floor_exe, runner, clients, size, writers, seconds, per_process=64, wake="chain",
            placement="shared", cpus=None):
    """One run of the floor server for that many readers: a dict of the readers' figures (vlload.merge_periodic's
    keys, and skipped: frame numbers that did not follow on), the server's own sends/s, messages/s and
    messages/send (means), max_wait_ms and max_frame_gap_ms (the longest) over the measuring window, and cpu: the
    server's and its wineserver's processor seconds a second in it (None unknown); "error" when something failed."""
    with started_on(cpus):
        server = FloorServer(wine_root, floor_exe, runner, "frames_bench_floor", clients, size, writers, wake,
                             placement)
    try:
        if not server.wait_ready():
            return {"error": "the floor server did not come up: " + server.text()[-400:]}
        with vlload.CpuSampler(server) as sampler, StealSampler() as steal:
            start, end, reports = vlload.run_clients(server.port, floor_plan(clients, per_process), seconds)
        figures = vlload.merge_periodic(reports) or {"slowest": 0.0, "slowest_arrived": 0.0, "mean": 0.0,
                                                     "gap_frames": 0.0, "lost": 0, "stall_frames": 0.0}
        figures["skipped"] = sum(r.get("skipped", 0) for r in reports)
        figures["cpu"] = sampler.per_second(start + 1.0, end + 0.5)
        figures["steal"] = steal.share
        for name in ("sends/s", "messages/s", "messages/send"):
            values = server.values_of(start + 1.0, end + 0.5, name)
            figures[name] = sum(values) / len(values) if values else 0.0
        for name in ("max_wait_ms", "max_frame_gap_ms"):
            figures[name] = max(server.values_of(start + 1.0, end + 0.5, name), default=0.0)
        gaps = list(zip(server.values_of(start + 1.0, end + 0.5, "max_write_gap_ms"),
                        server.values_of(start + 1.0, end + 0.5, "write_gap_writes")))
        if gaps:
            gap_ms, writes = max(gaps)
            figures["write_gap"] = {"gap_ms": gap_ms, "writes_between": writes}
        errors = vlload.errors(reports)
        if errors:
            figures["error"] = "; ".join(errors)
        return figures
    finally:
        server.close()
