#!/usr/bin/env python3
"""reference_test.py <source folder> <build folder>

What clients/README.md and clients/PROTOCOL.md tell a client author, tried on
the host as they say to run it: `demo.sh --host-only -SERVE -CFGDIR:<folder>`
with the README's "VelaLink.xml" (1000 clients over IPv4 and IPv6, and a
fixed port) in that folder. More than 64 clients are served over each
protocol; the ports are found from outside Wine as the reference says; the
batch-event recipe, the tagged form without DatumIDs, ClearClientDataDefinition
of an unknown id and the two "on change" forms of client data answer as written.
"""

import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import unittest

SOURCE, BUILD = (os.path.abspath(p) for p in sys.argv[1:3])
sys.argv[1:3] = []
sys.path.insert(0, os.path.join(SOURCE, "clients", "python"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "wine"))

import velalink as v  # noqa: E402
from host_runs import kill_group, output_of, printed_ports, wait_for_text, windows_path  # noqa: E402

START_WATCHDOG = 300.0  # a new prefix and a host's start on a loaded machine
WAIT = 60.0  # a watchdog for answers, not an expected time
CLIENTS = 80  # per protocol: past the default of 64


def readme_lists():
    """The README's two "VelaLink.xml" examples: the whole list, and the fixed-port entry."""
    with open(os.path.join(SOURCE, "clients", "README.md")) as readme:
        text = readme.read()
    section = text[text.index('## Endpoints: "VelaLink.xml"'):]
    blocks = re.findall(r"```xml\n(.*?)```", section, re.S)
    return blocks[0], blocks[1]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Host:
    """demo.sh --host-only -SERVE with a settings folder of the test's own."""

    def __init__(self):
        whole, entry = readme_lists()
        self.fixed_port = free_port()
        entry = re.sub(r"<Port>\d+</Port>", "<Port>%d</Port>" % self.fixed_port, entry)
        self.folder = tempfile.mkdtemp(prefix="reference-settings-", dir=os.path.join(BUILD, "wine"))
        with open(os.path.join(self.folder, "VelaLink.xml"), "w") as out:
            out.write(whole.replace("</Document>", entry + "</Document>"))
        self.output_path = os.path.join(BUILD, "wine", "reference.host.txt")
        env = dict(os.environ, BUILD_DIR=BUILD, DEMO_NO_BUILD="1")
        with open(self.output_path, "w") as output:
            self.process = subprocess.Popen(
                ["bash", os.path.join(SOURCE, "demo.sh"), "--host-only", "-SERVE",
                 "-CFGDIR:" + windows_path(self.folder)],
                stdout=output, stderr=subprocess.STDOUT, env=env, start_new_session=True)

    def text(self):
        return output_of(self.output_path)

    def wait_ready(self):
        text = wait_for_text(self.output_path, "host: main window", self.process, START_WATCHDOG)
        if text is None:
            raise AssertionError("the host did not serve:\n" + self.text())
        self.ports = printed_ports(text)
        self.prefix = re.search(r"^host: Wine prefix (.+)$", text, re.M).group(1)

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(WAIT * 2)
            except subprocess.TimeoutExpired:
                kill_group(self.process)
        status = self.process.returncode
        if status == 0:
            os.remove(self.output_path)
        shutil.rmtree(self.folder, ignore_errors=True)
        return status


def setUpModule():
    global HOST
    HOST = Host()
    try:
        HOST.wait_ready()
    except BaseException:
        HOST.stop()
        raise


def tearDownModule():
    status = HOST.stop()
    if status != 0:
        raise AssertionError("the host ended with %d" % status)


class Endpoints(unittest.TestCase):
    def test_the_readme_list_serves_more_than_64_clients_over_ipv4_and_ipv6(self):
        for family, address in ((4, "127.0.0.1"), (6, "::1")):
            clients = []
            try:
                for number in range(CLIENTS):
                    clients.append(v.Client(HOST.ports[family], address, name="reference %d" % number, timeout=WAIT))
                for client in clients:
                    client.sync()
            finally:
                for client in clients:
                    client.close()
            self.assertEqual(CLIENTS, len(clients), family)

    def test_the_ports_are_found_from_outside_wine_and_the_fixed_port_serves(self):
        env = dict(os.environ, WINEPREFIX=HOST.prefix, WINEARCH="win32", WINEDEBUG="-all")
        query = subprocess.run(["wine", "reg", "query", "HKCU\\Software\\Kestrom\\Velatrix v3"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace",
                               timeout=WAIT)
        for family in (4, 6):
            self.assertRegex(query.stdout, r"VelaLink_Port_IPv%d\s+REG_SZ\s+%d\b" % (family, HOST.ports[family]))
        with v.Client(HOST.fixed_port, "127.0.0.1", timeout=WAIT) as client:
            client.sync()


class Recipes(unittest.TestCase):
    def setUp(self):
        self.client = v.Client(HOST.ports[4], "127.0.0.1", timeout=WAIT)
        self.addCleanup(self.client.close)

    def refusals(self):
        self.client.sync()
        return [(r.exception, r.index) for r in self.client.refusals()]

    def test_a_batch_of_events_is_held_until_its_end_and_the_number_form_is_refused(self):
        c = self.client
        c.map_client_event_to_sim_event(1, "BEGIN_EVENT_BATCH")
        c.map_client_event_to_sim_event(2, "END_EVENT_BATCH")
        c.map_client_event_to_sim_event(3, "reference.batch.event")
        c.add_client_event_to_notification_group(6, 3)
        c.set_notification_group_priority(6, 1)
        c.map_client_event_to_sim_event(4, "#0x1000A")
        c.map_client_event_to_sim_event(5, "#0x1000B")
        self.assertEqual([(7, 2), (7, 2)], self.refusals())

        c.transmit_client_event(1, group_id=1, flags=0x10)
        for data in (11, 12, 13):
            c.transmit_client_event(3, data, group_id=1, flags=0x10)
        c.sync()
        self.assertEqual([], [r for r in c.replies(seconds=0.5) if r.name == "Event"], "events left the batch early")
        c.transmit_client_event(2, group_id=1, flags=0x10)
        heard = [c.wait_for("Event", WAIT) for _ in range(3)]
        self.assertEqual([(6, 3, 11), (6, 3, 12), (6, 3, 13)], [(e.group_id, e.event_id, e.data) for e in heard])

    def test_the_tagged_form_without_datum_ids_tags_each_datum_0xffffffff(self):
        c = self.client
        c.add_to_data_definition(8, "PLANE ALTITUDE", "feet")
        c.add_to_data_definition(8, "PLANE HEADING DEGREES TRUE", "degrees")
        c.request_data_on_sim_object(9, 8, flags=2)
        reply = c.wait_for(lambda r: r.name == "ObjectData" and r.request_id == 9, WAIT)
        self.assertEqual(2, reply.datum_count)
        tags = struct.unpack_from("<IdId", reply.raw, 40)
        self.assertEqual((0xFFFFFFFF, 0xFFFFFFFF), (tags[0], tags[2]))

    def test_clearing_an_unknown_client_data_definition_answers_index_0(self):
        self.client.send("ClearClientDataDefinition", DefineID=4321)
        self.assertEqual([(3, 0)], self.refusals())

    def test_period_on_set_answers_every_write_and_flag_1_only_a_change(self):
        c = self.client
        c.map_client_data_name_to_id("reference.area", 1)
        c.create_client_data(1, 8)
        c.add_to_client_data_definition(1, 0, 8)
        c.request_client_data(1, 20, 1, period=v.PERIOD_ON_SET)
        c.request_client_data(1, 21, 1, period=v.PERIOD_ON_SET, flags=1)
        self.assertEqual([], self.refusals())
        for value in (5, 5, 6):
            c.set_client_data(1, 1, struct.pack("<q", value))
        c.sync()
        answers = [(r.request_id, struct.unpack_from("<q", r.raw, 40)[0])
                   for r in c.replies(seconds=1.0) if r.name == "ClientData"]
        self.assertEqual([(20, 5), (20, 5), (20, 6)], [a for a in answers if a[0] == 20])
        self.assertEqual([(21, 5), (21, 6)], [a for a in answers if a[0] == 21])


if __name__ == "__main__":
    unittest.main(verbosity=2)
