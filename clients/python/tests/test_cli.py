"""python3 -m velalink against the host: its lines, its errors and exit statuses."""

import os
import subprocess
import sys
import unittest

from hosted import port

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
            (["--port", port(4), "watch", "PLANE ALTITUDE", "no such units", "--seconds", 1], 1, "units"),
            (["--port", port(4), "watch", "PLANE ALTITUDE"], 2, "pairs"),
            (["--port", port(4), "send", "x.y", "many"], 2, "number"),
            (["--port", 1, "info"], 1, "velalink:"),
            (["--host-output", os.devnull, "info"], 1, "no IPv4 port"),
            (["info"], 2, "--port"),
        ]
        for args, status, text in cases:
            done = tool(*args)
            self.assertEqual(done.returncode, status, (args, done.stderr))
            self.assertIn(text, done.stderr, args)
            self.assertEqual(done.stdout, "", args)


if __name__ == "__main__":
    unittest.main()
