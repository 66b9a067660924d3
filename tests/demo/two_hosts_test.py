#!/usr/bin/env python3
"""two_hosts_test.py <source folder> <build folder>

Two `demo.sh --host-only -SERVE` runs side by side, as two users' terminals
would start them: each has a Wine prefix and a wineserver of its own and serves
on its own ports; a Windows client started in one run's prefix (as the README
says) reaches that run's host; Ctrl+C (SIGINT to the run's process group, as a
terminal sends it) stops one run through the application's exit path, its
client gets the quit message, while the other keeps serving; each run removes
its prefix and its settings folder when it ends.
"""

import os
import re
import signal
import subprocess
import sys
import time
import unittest

SOURCE, BUILD = (os.path.abspath(p) for p in sys.argv[1:3])
sys.argv[1:3] = []
sys.path.insert(0, os.path.join(SOURCE, "clients", "python"))

import velalink  # noqa: E402

WINE_ROOT = os.path.join(BUILD, "wine")
BIN = os.path.join(BUILD, "bin")
START_WATCHDOG = 300.0  # a new prefix and a host's start on a loaded machine
WAIT = 60.0  # a watchdog for answers and for a run's end, not an expected time


class Run:
    """One `bash demo.sh --host-only -SERVE` in a process group of its own, its output in a file."""

    def __init__(self, tag):
        self.output_path = os.path.join(WINE_ROOT, "two_hosts.%s.txt" % tag)
        env = dict(os.environ, BUILD_DIR=BUILD, DEMO_NO_BUILD="1")
        with open(self.output_path, "w") as output:
            self.process = subprocess.Popen(["bash", os.path.join(SOURCE, "demo.sh"), "--host-only", "-SERVE"],
                                            stdout=output, stderr=subprocess.STDOUT, env=env,
                                            start_new_session=True)

    def text(self):
        with open(self.output_path, encoding="utf-8", errors="replace") as output:
            return output.read()

    def wait_ready(self):
        deadline = time.monotonic() + START_WATCHDOG
        while time.monotonic() < deadline:
            text = self.text()
            if "host: main window" in text:
                self.ports = {int(k): int(v) for k, v in re.findall(r"VelaLink_Port_IPv([46]) = (\d+)", text)}
                self.prefix = re.search(r"host: Wine prefix (.+)", text).group(1).strip()
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.2)
        raise AssertionError("the run did not serve:\n" + self.text())

    def interrupt(self):
        os.killpg(self.process.pid, signal.SIGINT)

    def wait_end(self):
        return self.process.wait(WAIT)

    def kill(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()


def ends_with_quit(client):
    """True when the server's quit message arrives before the connection closes."""
    try:
        while client.receive(WAIT) is not None:
            pass
    except velalink.ServerQuit:
        return True
    except velalink.ConnectionClosed:
        return False
    return False


class TwoHosts(unittest.TestCase):
    def test_two_runs_serve_side_by_side_and_stop_on_their_own(self):
        bin_before = set(os.listdir(BIN))
        runs = [Run("a"), Run("b")]
        try:
            for run in runs:
                run.wait_ready()
            a, b = runs
            self.assertNotEqual(a.prefix, b.prefix)
            self.assertNotEqual(a.ports, b.ports)
            for run in runs:
                self.assertTrue(os.path.isdir(run.prefix), run.prefix)
                self.assertTrue(run.prefix.startswith(WINE_ROOT + os.sep), run.prefix)

            client_a = velalink.Client(a.ports[4], "127.0.0.1", timeout=WAIT)
            client_b = velalink.Client(b.ports[6], "::1", timeout=WAIT)
            client_a.sync()
            client_b.sync()

            # A Windows client in b's prefix finds b's host by its pipe and its published ports.
            env = dict(os.environ, WINEPREFIX=b.prefix, WINEARCH="win32", WINEDEBUG="-all")
            demo = subprocess.run(["wine", os.path.join(BIN, "velalink_demo.exe")], env=env, timeout=WAIT * 3,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
            self.assertEqual(0, demo.returncode, demo.stdout)
            self.assertIn("server ports: IPv4 %d, IPv6 %d" % (b.ports[4], b.ports[6]), demo.stdout)

            a.interrupt()
            self.assertTrue(ends_with_quit(client_a), "a's client got no quit message:\n" + a.text())
            self.assertEqual(0, a.wait_end(), a.text())
            self.assertIn("host: exit status 0", a.text())
            self.assertFalse(os.path.exists(a.prefix), "a's prefix was left behind")

            # b serves on: its open session and a new one are answered.
            client_b.sync()
            with velalink.Client(b.ports[4], "127.0.0.1", timeout=WAIT) as late:
                late.sync()

            b.interrupt()
            self.assertTrue(ends_with_quit(client_b), "b's client got no quit message:\n" + b.text())
            self.assertEqual(0, b.wait_end(), b.text())
            self.assertFalse(os.path.exists(b.prefix), "b's prefix was left behind")
            # The settings folders lived in the runs' prefixes, not beside the programs.
            self.assertEqual(set(), set(os.listdir(BIN)) - bin_before)
        finally:
            for run in runs:
                run.kill()


if __name__ == "__main__":
    unittest.main(verbosity=2)
