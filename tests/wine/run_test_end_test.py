#!/usr/bin/env python3
"""run_test_end_test.py <wine root>: run-test.sh ends a bounded time after its program, whatever the program
started. A native program started from the run (through `start /unix`) holds the run's output past the
wineserver's end: the runner says so, kills what is left of the run and ends with the program's status, in place
of waiting for that program for ever."""

import os
import subprocess
import sys
import time
import unittest

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run-test.sh")
WINE_ROOT = os.path.abspath(sys.argv[1])
sys.argv[1:2] = []
LINGER = "86399"  # the leftover's sleep, long past any watchdog: the mark it is found by


def leftovers(prefix):
    """The processes still running that hold the mark and name the run's prefix in their environment."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read().split(b"\0")
            with open("/proc/%s/environ" % pid, "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if LINGER.encode() in cmdline and ("WINEPREFIX=" + prefix).encode() in environ:
            found.append(int(pid))
    return found


class RunnerEnd(unittest.TestCase):
    def test_a_process_left_holding_the_output_is_ended_and_the_runner_ends(self):
        name = "run_test_end_%d" % os.getpid()
        prefix = os.path.join(WINE_ROOT, name)
        started = time.monotonic()
        run = subprocess.run([RUNNER, WINE_ROOT, name, "C:\\windows\\system32\\cmd.exe", "/c",
                              "echo before & start /unix /bin/sleep " + LINGER],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace",
                             timeout=600, env=dict(os.environ, RUN_TEST_END_WAIT="100"))
        took = time.monotonic() - started
        self.assertEqual(0, run.returncode, run.stderr)
        self.assertIn("before", run.stdout)
        self.assertIn("a process the program started still holds its output", run.stderr)
        self.assertLess(took, 300, "seconds the runner took past a program that ends at once")
        self.assertEqual([], leftovers(prefix), "a process of the run outlived its runner")
        self.assertFalse(os.path.exists(prefix), "the passing run's prefix was left behind")


if __name__ == "__main__":
    unittest.main(verbosity=2)
