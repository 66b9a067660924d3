"""python3 -m velalink against the host: its lines, its errors and exit statuses."""

import os
import re
import socket
import subprocess
import sys
import unittest

from hosted import WAIT, port

import velalink as v

PACKAGE_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
WATCHDOG = 120


def tool(*args):
    env = dict(os.environ, PYTHONPATH=PACKAGE_ROOT)
    return subprocess.run([sys.executable, "-m", "velalink"] + [str(a) for a in args], capture_output=True,
                          text=True, env=env, timeout=WATCHDOG)


class Tool(unittest.TestCase):
    def test_info_prints_the_open_reply_over_either_address(self):
        for args in (["--port", port(4)], ["--port", port(6), "--address", "::1"]):
            done = tool(*args, "info")
            self.assertEqual(done.returncode, 0, done.stderr)
            lines = dict(line.split("\t", 1) for line in done.stdout.splitlines())
            self.assertEqual(lines["server"], "Kestrom\u00ae Velatrix\u00ae v3")
            self.assertEqual((lines["application_version"], lines["interface_version"]), ("3.0.3.0", "3.0.0.0"))
            self.assertNotEqual(int(lines["generation"]), 0)

    def test_watch_prints_a_line_each_second_with_changing_altitudes(self):
        where = (["--host-output", os.environ["VELALINK_HOST_OUTPUT"]] if os.environ.get("VELALINK_HOST_OUTPUT")
                 else ["--port", port(4)])
        done = tool(*where, "watch", "PLANE ALTITUDE", "feet", "TITLE", "string", "--seconds", 5)
        self.assertEqual(done.returncode, 0, done.stderr)
        header, *rows = done.stdout.splitlines()
        self.assertEqual(header, "time\tPLANE ALTITUDE (feet)\tTITLE (string)")
        self.assertGreaterEqual(len(rows), 2)
        times = [float(r.split("\t")[0]) for r in rows]
        altitudes = [float(r.split("\t")[1]) for r in rows]
        self.assertEqual(times, sorted(times))
        self.assertNotEqual(altitudes[0], altitudes[-1])

    def test_watch_on_change_prints_only_changes(self):
        done = tool("--port", port(4), "watch", "PLANE ALTITUDE", "feet", "--seconds", 1.5, "--on-change")
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = [r.split("\t")[1] for r in done.stdout.splitlines()[1:]]
        self.assertGreaterEqual(len(rows), 1)
        self.assertTrue(all(a != b for a, b in zip(rows, rows[1:])), "a line without a change")

    def test_events_prints_each_event_as_it_happens(self):
        done = tool("--port", port(6), "--address", "::1", "events", "1sec", "--seconds", 4)
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = [line.split("\t") for line in done.stdout.splitlines()]
        self.assertGreaterEqual(len(rows), 1)
        self.assertTrue(all(r[1:3] == ["1sec", "Event"] and r[3].startswith("data=") for r in rows), rows)

    def test_send_sends_a_client_event(self):
        done = tool("--port", port(4), "send", "velalink.cli.test", 42)
        self.assertEqual((done.returncode, done.stdout), (0, "sent\tvelalink.cli.test\t42\n"), done.stderr)

    def test_errors_go_to_stderr_with_a_non_zero_status(self):
        cases = [
            (["--port", port(4), "events", "No such event"], 1, "NAME_UNRECOGNIZED"),
            (["--port", port(4), "send", "NO SUCH EVENT"], 1, "NAME_UNRECOGNIZED"),
            (["--port", port(4), "watch", "PLANE ALTITUDE", "no such units", "--seconds", 1], 1,
             "unknown units name; the host knows feet, meters,"),
            (["--port", port(4), "watch", "PLANE ALTITUDE"], 2, "pairs"),
            (["--port", port(4), "send", "x.y", "many"], 2, "number"),
            (["--port", 1, "info"], 1, "127.0.0.1 port 1: connection refused; is the host serving?"),
            (["--port", 1, "--address", "::1", "info"], 1, "::1 port 1: connection refused"),
            # The IPv4 port on ::1: the message says that IPv6 has a port of its own.
            (["--port", port(4), "--address", "::1", "info"], 1, "the host serves IPv6 on a port of its own"),
            (["--port", port(4), "watch", "NO SUCH VARIABLE", "feet", "--seconds", 1], 1,
             '"NO SUCH VARIABLE" is not a variable the host knows'),
            (["--port", port(4), "watch", "PLANE ALTITUDE:1001", "feet", "--seconds", 1], 1, "above 1000"),
            (["--port", port(4), "send", "nodot", 1], 1, "a custom event name needs a dot"),
            (["--host-output", os.devnull, "info"], 1, "no IPv4 port"),
            (["info"], 2, "--port"),
        ]
        for args, status, text in cases:
            done = tool(*args)
            self.assertEqual(done.returncode, status, (args, done.stderr))
            self.assertIn(text, done.stderr, args)
            self.assertEqual(done.stdout, "", args)

    def test_a_port_that_does_not_answer_is_named(self):
        silent = socket.create_server(("127.0.0.1", 0))  # accepts, never answers the Open
        self.addCleanup(silent.close)
        done = tool("--port", silent.getsockname()[1], "--timeout", 0.5, "info")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertRegex(done.stderr, r"^velalink: no Open reply from 127\.0\.0\.1 port \d+ within 0\.5 s[^\n]*\n$")

    def test_bad_numbers_are_one_line_of_bad_usage(self):
        p = port(4)
        cases = [
            (["--port", 0, "info"], "a port is 1 to 65535"),
            (["--port", 99999, "info"], "a port is 1 to 65535"),
            (["--port", -1, "info"], "a port is 1 to 65535"),
            (["--port", "abc", "info"], "not a number"),
            (["--port", p, "--timeout", -1, "info"], "seconds above 0"),
            (["--port", p, "--timeout", 0, "info"], "seconds above 0"),
            (["--port", p, "--timeout", "nan", "info"], "seconds above 0"),
            (["--port", p, "events", "1sec", "--seconds", -1], "seconds above 0"),
            (["--port", p, "watch", "PLANE ALTITUDE", "feet", "--seconds", 0], "seconds above 0"),
            (["--port", p, "send", "velalink.cli.test", 4294967297], "0 to 4294967295"),
            (["--port", p, "send", "velalink.cli.test", 99999999999], "0 to 4294967295"),
            (["--port", p, "send", "velalink.cli.test", -5], "0 to 4294967295"),
            (["--port", p, "web", "--listen", "127.0.0.1:99999"], "0 to 65535"),
            (["--port", p, "frobnicate"], "invalid choice"),
        ]
        for args, text in cases:
            done = tool(*args)
            self.assertEqual(done.returncode, 2, (args, done.stderr))
            self.assertRegex(done.stderr, r"^velalink: [^\n]*%s[^\n]*\n$" % re.escape(text), args)
            self.assertEqual(done.stdout, "", args)

    def test_the_largest_data_arrives_as_sent(self):
        listener = v.Client(port(4), timeout=WAIT)
        self.addCleanup(listener.close)
        listener.map_client_event_to_sim_event(40, "velalink.cli.limit")
        listener.add_client_event_to_notification_group(5, 40)
        listener.set_notification_group_priority(5, 1)
        listener.sync()
        done = tool("--port", port(4), "send", "velalink.cli.limit", "0xFFFFFFFF")
        self.assertEqual((done.returncode, done.stdout), (0, "sent\tvelalink.cli.limit\t4294967295\n"), done.stderr)
        self.assertEqual(listener.wait_for("Event", WAIT).data, 4294967295)

    def test_watch_prints_the_digits_the_units_need(self):
        done = tool("--port", port(4), "watch", "PLANE ALTITUDE", "feet", "PLANE LATITUDE", "degrees",
                    "GENERAL ENG RPM:1", "number", "--seconds", 1.5)
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = [r.split("\t") for r in done.stdout.splitlines()[1:]]
        self.assertGreaterEqual(len(rows), 1)
        for row in rows:
            self.assertRegex(row[1], r"^-?\d+\.\d\d$")
            self.assertRegex(row[2], r"^-?\d+\.\d{6}$")
            self.assertRegex(row[3], r"^-?\d+(\.\d+)?$")

    def test_watch_any_name_reads_what_the_object_gives(self):
        done = tool("--port", port(4), "watch", "NO SUCH VARIABLE", "feet", "--seconds", 1.5, "--any-name")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines()[1].split("\t")[1], "0.00")

    def test_watch_takes_the_hosts_global_data_by_name(self):
        done = tool("--port", port(4), "watch", "zulu time", "number", "SIMULATION RATE", "number", "--seconds", 2.5)
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = [line.split("\t") for line in done.stdout.splitlines()[1:]]
        self.assertGreaterEqual(len(rows), 2, done.stdout)
        self.assertEqual({row[2] for row in rows}, {"1"})
        self.assertGreater(float(rows[-1][1]), float(rows[0][1]))  # the time of day runs

    def test_a_closed_pipe_ends_the_tool_quietly(self):
        env = dict(os.environ, PYTHONPATH=PACKAGE_ROOT)
        process = subprocess.Popen([sys.executable, "-m", "velalink", "--port", str(port(4)), "events", "1sec"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.assertIn(b"1sec", process.stdout.readline())
        process.stdout.close()  # as head does after its lines
        self.assertEqual(process.wait(WATCHDOG), 141)
        stderr = process.stderr.read()
        process.stderr.close()
        self.assertEqual(stderr, b"")


if __name__ == "__main__":
    unittest.main()
