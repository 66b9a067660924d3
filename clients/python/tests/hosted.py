"""What the tests share: the ports of the host that run_with_host.py started, and a client per channel."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import velalink  # noqa: E402

WAIT = 30.0  # a watchdog for answers on a loaded machine, not an expected time


def port(family):
    value = os.environ.get("VELALINK_PORT_IPV%d" % family)
    if not value:
        raise unittest.SkipTest("no host: run the tests through run_with_host.py (VELALINK_PORT_IPV%d unset)" % family)
    return int(value)


CHANNELS = (("127.0.0.1", 4), ("::1", 6))


class ChannelTest(unittest.TestCase):
    """A test case that runs once per channel: self.connect() opens a session over the channel of the case."""

    address, family = "127.0.0.1", 4

    def connect(self, **options):
        client = velalink.Client(port(self.family), self.address, timeout=WAIT, **options)
        self.addCleanup(client.close)
        return client


class UserAircraftTest(ChannelTest):
    """A test of the user aircraft over self.client: EVENTS (name: client event id) mapped, read and send at hand."""

    EVENTS = {}

    def map_events(self):
        for name, event_id in self.EVENTS.items():
            self.client.map_client_event_to_sim_event(event_id, name)

    def read(self, define_id, object_id=velalink.USER_OBJECT):
        return self.client.values(self.client.call("RequestDataOnSimObject", "ObjectData", RequestID=define_id,
                                                   DefineID=define_id, ObjectID=object_id,
                                                   Period=velalink.PERIOD_ONCE))

    def keep_the_flight(self, define_id):
        """The host is shared: after the test the flight as it was (its latitude, longitude and altitude first in the
        definition, the altitude well above the ground), its gear up and its brake off (EVENTS GEAR_UP and
        PARKING_BRAKE_SET)."""
        before = self.read(define_id)
        before[2] = max(before[2], 3000.0)
        self.addCleanup(self.client.sync)  # last: what the clean-up sent is done before the session ends
        self.addCleanup(self.client.set_data_on_sim_object, define_id, before)
        self.addCleanup(self.send, "GEAR_UP")
        self.addCleanup(self.send, "PARKING_BRAKE_SET", 0)

    def send(self, name, data=0, object_id=1):
        """The event to the object (the user aircraft's id 1 by default), none of it refused."""
        self.client.transmit_client_event(self.EVENTS[name], data & 0xFFFFFFFF, object_id=object_id)
        self.client.sync()
        self.assertEqual([], self.client.refusals())


def per_channel(cls):
    """Replaces a ChannelTest subclass by one subclass per channel (IPv4, IPv6)."""
    module = sys.modules[cls.__module__]
    for address, family in CHANNELS:
        name = "%s_IPv%d" % (cls.__name__, family)
        setattr(module, name, type(name, (cls,), {"address": address, "family": family}))
    cls.__test__ = False
    return None


def plan_file(test, waypoints, name="plan"):
    """A flight-plan file of (latitude, longitude, feet) waypoints in a folder of the test's own, removed after it;
    its name as the host's programs see it (drive Z: under Wine)."""
    import shutil
    import tempfile

    def dms(value, positive, negative):
        whole = abs(value)
        d, m = int(whole), int(whole * 60) % 60
        return "%s%d\u00b0 %d' %.2f\"" % (positive if value >= 0 else negative, d, m, whole * 3600 - d * 3600 - m * 60)

    folder = tempfile.mkdtemp(prefix="velalink-plan-")
    test.addCleanup(shutil.rmtree, folder, True)
    path = os.path.join(folder, name + ".pln")
    with open(path, "w", encoding="utf-8") as plan:
        plan.write("<?xml version=\"1.0\"?>\n<FlightPlan.FlightPlan>\n")
        for latitude, longitude, feet in waypoints:
            plan.write("  <ATCWaypoint><WorldPosition>%s,%s,+%06d.00</WorldPosition></ATCWaypoint>\n" % (
                dms(latitude, "N", "S"), dms(longitude, "E", "W"), feet))
        plan.write("</FlightPlan.FlightPlan>\n")
    return "Z:" + path.replace("/", "\\")


PACKAGE_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


class WebTool:
    """python3 -m velalink web, started on a free loopback port: url is the page's address."""

    def __init__(self, *where, options=("--listen", "127.0.0.1:0")):
        import re
        import signal
        import subprocess
        # PYTHONFAULTHANDLER: a tool that outlives its Ctrl+C is ended with SIGABRT, which writes every thread's stack.
        env = dict(os.environ, PYTHONPATH=PACKAGE_ROOT, PYTHONFAULTHANDLER="1")
        # Ctrl+C as a terminal gives it, even when these tests run with SIGINT ignored (in the background of a
        # shell without job control), which a child would inherit and Python then leaves ignored.
        self.process = subprocess.Popen([sys.executable, "-m", "velalink"] + [str(w) for w in where] +
                                        ["web"] + list(options), stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, env=env,
                                        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        line = self.process.stdout.readline()
        found = re.search(r"http://\S+/", line)
        if not found:
            self.process.kill()
            raise AssertionError("the web tool printed no address: %r %s" % (line, self.process.stderr.read()))
        self.url = found.group(0)

    def threads(self):
        """The tool's threads now (Linux)."""
        with open("/proc/%d/status" % self.process.pid) as status:
            return int(next(line for line in status if line.startswith("Threads:")).split()[1])

    def stop(self):
        """Ends the tool as Ctrl+C does; its exit status."""
        import signal
        import subprocess
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGINT)
        try:
            return self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.process.send_signal(signal.SIGABRT)
            try:
                stacks = self.process.communicate(timeout=WAIT)[1]
            except subprocess.TimeoutExpired:
                stacks = "(no stacks written)"
            raise AssertionError("the web tool did not end within %s s of Ctrl+C; its threads:\n%s" % (WAIT, stacks))
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.process.stdout.close()
            self.process.stderr.close()


def poll(read, done, watchdog=WAIT):
    """Reads (read()) until done(values) holds; the values then, or the last read when the watchdog ends first."""
    deadline = time.monotonic() + watchdog
    values = read()
    while not done(values) and time.monotonic() < deadline:
        time.sleep(0.05)
        values = read()
    return values
