#!/usr/bin/env python3
"""allowed_peers_test.py <source folder> <build folder>

Endpoints beyond the loopback let in only the peers their AllowedPeers list names, with real remote peers: two
network namespaces made for this run (names holding its process id), joined by a veth pair whose private
addresses exist only inside them. host.exe -SERVE runs under Wine in one, in a Wine prefix of its own; native
Python clients (peer_client.py) connect from the other, each from one of its addresses. The namespaces go at the
end, whatever happened; those of earlier runs that died are removed first. Exits 77 (skipped) where namespaces
cannot be made.
"""

import json
import os
import re
import shlex
import signal
import subprocess
import sys
import time
import unittest

SOURCE, BUILD = (os.path.abspath(p) for p in sys.argv[1:3])
sys.argv[1:3] = []
HERE = os.path.dirname(os.path.abspath(__file__))
WINE_ROOT = os.path.join(BUILD, "wine")
HOST = os.path.join(BUILD, "bin", "host.exe")
RUNNER = os.path.join(SOURCE, "tests", "wine", "run-test.sh")
PYTHON_CLIENT = os.path.join(SOURCE, "clients", "python")
sys.path.insert(0, os.path.join(SOURCE, "tests", "wine"))
from host_runs import output_of, printed_ports, stop_group, wait_for_text, windows_path  # noqa: E402

REPORT = os.path.join(WINE_ROOT, "tests_peers.xml")  # read by tests/wine/skipped.py when the test skips
SKIPPED = 77
START_WATCHDOG = 300.0  # a new Wine prefix and the host's start on a loaded machine
WAIT = 30.0  # a watchdog for a trace line or the host's end, not an expected time
READY = "host: serving VelaLink clients"

TAG = "vlp%d" % os.getpid()
SERVER_NS, CLIENT_NS = TAG + "s", TAG + "c"
STALE = re.compile(r"^(vlp(\d+)[sc])\b")
SERVER_V4, FIRST_V4, SECOND_V4 = "10.77.0.1", "10.77.0.2", "10.77.0.3"
SERVER_V6, FIRST_V6, SECOND_V6 = "fd77::1", "fd77::2", "fd77::1:3"

# port: (protocol, AllowedPeers or None, MaxClients). The malformed list comes first: the others still start.
MALFORMED, ONE_PEER, WHOLE_PREFIX, V6_PREFIX, V6_PEER, NO_LIST = 5106, 5101, 5102, 5103, 5104, 5105
ENDPOINTS = {
    MALFORMED: ("IPv4", "10.77.0.2, 10.77.0.256", 4),
    ONE_PEER: ("IPv4", FIRST_V4, 2),
    WHOLE_PREFIX: ("IPv4", "192.0.2.1, 10.77.0.0/24", 4),
    V6_PREFIX: ("IPv6", "2001:db8::7, fd77::/112", 4),
    V6_PEER: ("IPv6", SECOND_V6, 4),
    NO_LIST: ("IPv4", None, 4),
}


def ip(*args, check=True):
    result = subprocess.run(["ip"] + list(args), capture_output=True, text=True)
    if check and result.returncode != 0:
        raise RuntimeError("ip %s: %s" % (" ".join(args), result.stderr.strip()))
    return result


def skip(reason):
    """CTest shows the test as skipped (77); test.sh lists the reason from a report in GoogleTest's form."""
    print("allowed_peers_test: skipped: " + reason)
    os.makedirs(WINE_ROOT, exist_ok=True)
    reason_xml = reason.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")
    with open(REPORT, "w") as report:
        report.write('<?xml version="1.0" encoding="UTF-8"?>\n<testsuites tests="1" failures="0" errors="0">\n'
                     '<testsuite name="AllowedPeers" tests="1" failures="0" skipped="1" errors="0">\n'
                     '<testcase name="RemotePeers" status="run" result="skipped" classname="AllowedPeers">\n'
                     '<skipped message="tests/peers/allowed_peers_test.py&#x0A;%s"/>\n</testcase>\n'
                     '</testsuite>\n</testsuites>\n' % reason_xml)
    sys.exit(SKIPPED)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def remove_namespaces(stale_only):
    listed = ip("netns", "list", check=False).stdout.splitlines()
    for line in listed:
        match = STALE.match(line)
        if not match:
            continue
        if (stale_only and not alive(int(match.group(2)))) or (not stale_only and match.group(1) in (SERVER_NS,
                                                                                                     CLIENT_NS)):
            ip("netns", "del", match.group(1), check=False)  # its end of the veth pair goes with it


def make_namespaces():
    """The server's namespace holds 10.77.0.1 and fd77::1, the clients' two addresses of each family."""
    ip("netns", "add", SERVER_NS)
    ip("netns", "add", CLIENT_NS)
    ip("link", "add", SERVER_NS, "netns", SERVER_NS, "type", "veth", "peer", "name", CLIENT_NS, "netns", CLIENT_NS)
    for ns, v4s, v6s in ((SERVER_NS, [SERVER_V4], [SERVER_V6]), (CLIENT_NS, [FIRST_V4, SECOND_V4],
                                                                 [FIRST_V6, SECOND_V6])):
        ip("-n", ns, "link", "set", "lo", "up")
        for address in v4s:
            ip("-n", ns, "addr", "add", address + "/24", "dev", ns)
        for address in v6s:
            ip("-n", ns, "-6", "addr", "add", address + "/64", "dev", ns, "nodad")
        ip("-n", ns, "link", "set", ns, "up")


def endpoint_list():
    entries = []
    for port, (protocol, allowed, clients) in ENDPOINTS.items():
        entries.append("<Endpoint><Protocol>%s</Protocol><Scope>global</Scope><Port>%d</Port>"
                       "<MaxClients>%d</MaxClients>%s</Endpoint>" % (
                           protocol, port, clients, "<AllowedPeers>%s</AllowedPeers>" % allowed if allowed else ""))
    return '<?xml version="1.0"?>\n<Document>%s</Document>\n' % "".join(entries)


class Host:
    """host.exe -SERVE under Wine in the server's namespace: its settings folder holds the endpoint list, and its
    prefix's Documents folder the trace settings, which write the trace to a file here."""

    def __init__(self):
        self.folder = os.path.join(WINE_ROOT, "peers." + TAG)
        os.makedirs(self.folder, exist_ok=True)
        self.output_path = os.path.join(self.folder, "host.txt")
        self.trace_path = os.path.join(self.folder, "trace.txt")
        with open(os.path.join(self.folder, "VelaLink.xml"), "w") as f:
            f.write(endpoint_list())
        ini = os.path.join(self.folder, "VelaLink.ini")
        with open(ini, "w") as f:
            f.write("[VelaLink]\r\nLevel=WARNING\r\nfile=%s\r\n" % windows_path(self.trace_path))
        # The template prefix's Documents is a link to the user's home folder, shared by every prefix: this
        # prefix gets a folder of its own.
        prepare = ('set -e; d="$WINEPREFIX/drive_c/users/$(id -un)/Documents"; if [ -L "$d" ]; then rm "$d"; fi; '
                   'mkdir -p "$d/Velatrix v3 Files"; cp %s "$d/Velatrix v3 Files/VelaLink.ini"' % shlex.quote(ini))
        env = dict(os.environ, RUN_TEST_PREPARE=prepare,
                   APPFRAME_MESSAGE_LOG=windows_path(os.path.join(self.folder, "messages.log")))
        with open(self.output_path, "w") as output:
            self.process = subprocess.Popen(
                ["ip", "netns", "exec", SERVER_NS, RUNNER, WINE_ROOT, "peers_" + TAG, HOST,
                 "-CFGDIR:" + windows_path(self.folder), "-SERVE"],
                stdout=output, stderr=subprocess.STDOUT, env=env, start_new_session=True)

    def output(self):
        return output_of(self.output_path)

    def trace(self):
        try:
            with open(self.trace_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def wait_ready(self):
        text = wait_for_text(self.output_path, READY, self.process, START_WATCHDOG)
        self.ports = printed_ports(text or "")
        return text is not None

    def wait_trace(self, pattern):
        """The trace lines matching pattern, once there is one (the watchdog's end: none)."""
        deadline = time.monotonic() + WAIT
        while True:
            lines = [line for line in self.trace().splitlines() if re.search(pattern, line)]
            if lines or time.monotonic() > deadline:
                return lines
            time.sleep(0.1)

    def stop(self):
        return stop_group(self.process, 120)


def peers(namespace, *steps):
    """The results of peer_client.py's steps, run in that namespace."""
    result = subprocess.run(["ip", "netns", "exec", namespace, sys.executable, os.path.join(HERE, "peer_client.py"),
                             PYTHON_CLIENT, json.dumps(steps)], capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise AssertionError("peer_client.py failed: %s" % result.stderr)
    return json.loads(result.stdout)


def step(do, address, port, source=None, **more):
    return dict(do=do, address=address, port=port, source=source, **more)


class AllowedPeers(unittest.TestCase):
    host = None
    refused_one_peer = None  # refusals the endpoint of ONE_PEER met, for the count written at the stop

    @classmethod
    def setUpClass(cls):
        cls.host = Host()
        if not cls.host.wait_ready():
            raise AssertionError("the host did not serve:\n" + cls.host.output())

    @classmethod
    def tearDownClass(cls):
        if cls.host:
            cls.host.stop()

    def refusal_lines(self, port):
        return self.host.wait_trace(r"Port=%d refused a connection from " % port)

    def test_an_allowed_peer_is_served_and_a_refused_one_closed_before_its_open_is_answered(self):
        n = 6
        results = peers(CLIENT_NS, step("open", SERVER_V4, ONE_PEER, FIRST_V4),
                        step("open", SERVER_V4, ONE_PEER, SECOND_V4),
                        step("silent", SERVER_V4, ONE_PEER, SECOND_V4),
                        # Refused peers hold no slot: both of the endpoint's two still serve, at once.
                        step("refused_many", SERVER_V4, ONE_PEER, SECOND_V4, count=n),
                        step("sessions", SERVER_V4, ONE_PEER, FIRST_V4, count=2))
        self.assertEqual(["served", "closed", "closed", ["closed"] * n, ["served"] * 2], results)
        lines = self.refusal_lines(ONE_PEER)
        self.assertEqual(1, len(lines), self.host.trace())
        self.assertIn("Scope=global, Protocol=IPv4, Port=%d refused a connection from %s: the address is not in "
                      "the endpoint's AllowedPeers" % (ONE_PEER, SECOND_V4), lines[0])
        self.assertIn("add it (or a prefix holding it) to AllowedPeers of this endpoint in VelaLink.xml", lines[0])
        AllowedPeers.refused_one_peer = 2 + n

    def test_a_listed_prefix_lets_in_every_peer_of_it(self):
        results = peers(CLIENT_NS, step("open", SERVER_V4, WHOLE_PREFIX, FIRST_V4),
                        step("open", SERVER_V4, WHOLE_PREFIX, SECOND_V4))
        self.assertEqual(["served", "served"], results)

    def test_ipv6_peers_by_prefix_and_by_address(self):
        results = peers(CLIENT_NS, step("open", SERVER_V6, V6_PREFIX, FIRST_V6),
                        step("open", SERVER_V6, V6_PREFIX, SECOND_V6),
                        step("open", SERVER_V6, V6_PEER, SECOND_V6),
                        step("open", SERVER_V6, V6_PEER, FIRST_V6))
        self.assertEqual(["served", "closed", "served", "closed"], results)
        for port, peer in ((V6_PREFIX, SECOND_V6), (V6_PEER, FIRST_V6)):
            lines = self.refusal_lines(port)
            self.assertEqual(1, len(lines), self.host.trace())
            self.assertIn("Protocol=IPv6, Port=%d refused a connection from %s: " % (port, peer), lines[0])

    def test_without_a_list_only_the_loopback_comes_in(self):
        self.assertEqual(["closed", "closed"], peers(CLIENT_NS, step("open", SERVER_V4, NO_LIST, FIRST_V4),
                                                     step("open", SERVER_V4, NO_LIST, SECOND_V4)))
        self.assertEqual(1, len(self.refusal_lines(NO_LIST)), self.host.trace())
        # The loopback: on an endpoint without a list, on one whose list does not name it, over IPv6, and the
        # default local endpoints, unchanged.
        results = peers(SERVER_NS, step("open", "127.0.0.1", NO_LIST), step("open", "127.0.0.1", ONE_PEER),
                        step("open", "::1", V6_PEER), step("open", "127.0.0.1", self.host.ports[4]),
                        step("open", "::1", self.host.ports[6]))
        self.assertEqual(["served"] * 5, results)

    def test_a_malformed_entry_keeps_its_endpoint_from_starting(self):
        lines = self.host.wait_trace(r"Port=%d not started" % MALFORMED)
        self.assertEqual(1, len(lines), self.host.trace())
        self.assertIn('the AllowedPeers entry "10.77.0.256" is neither an address nor a prefix', lines[0])
        self.assertEqual(["refused"], peers(CLIENT_NS, step("open", SERVER_V4, MALFORMED, FIRST_V4)))

    def test_the_per_session_bounds_hold_for_a_remote_peer(self):
        # At most 16 menu items a session; the 17th is refused as too many (11).
        [result] = peers(CLIENT_NS, step("bounds", SERVER_V4, WHOLE_PREFIX, SECOND_V4, count=17))
        self.assertEqual({"taken": 16, "codes": [11], "refused": [16]}, result)

    def test_zz_the_stop_writes_how_many_were_refused(self):
        if self.refused_one_peer is None:
            self.skipTest("the refusals are made by another test of this run")
        self.assertEqual(0, self.host.stop(), self.host.output())
        lines = self.host.wait_trace(r"Port=%d refused \d+ connections in all" % ONE_PEER)
        self.assertEqual(["Port=%d refused %d connections in all" % (ONE_PEER, self.refused_one_peer)],
                         [re.search(r"Port=\d+ refused \d+ connections in all", line).group(0) for line in lines],
                         self.host.trace())
        # An endpoint that refused one peer wrote its line, and no count.
        self.assertNotRegex(self.host.trace(), r"Port=%d refused \d+ connections" % V6_PEER)


def main():
    if os.geteuid() != 0:
        skip("network namespaces need root (ip netns)")
    if subprocess.run(["sh", "-c", "command -v ip"], capture_output=True).returncode != 0:
        skip("the ip command (iproute2) is missing")
    # A run ended from outside (a CTest time-out) still removes its namespaces.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    if os.path.exists(REPORT):
        os.remove(REPORT)
    remove_namespaces(stale_only=True)
    try:
        try:
            make_namespaces()
            # ip netns exec mounts a /sys of the namespace's own, which some containers forbid.
            entered = subprocess.run(["ip", "netns", "exec", CLIENT_NS, "true"], capture_output=True, text=True)
            if entered.returncode != 0:
                raise RuntimeError("ip netns exec: %s" % entered.stderr.strip())
        except RuntimeError as error:
            skip("network namespaces cannot be made here: %s" % error)
        result = unittest.main(exit=False, verbosity=2).result
        ok = result.wasSuccessful()
    finally:
        if AllowedPeers.host:
            AllowedPeers.host.stop()
        remove_namespaces(stale_only=False)
    if ok:
        subprocess.run(["rm", "-rf", AllowedPeers.host.folder])
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
