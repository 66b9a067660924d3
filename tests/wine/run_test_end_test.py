#!/usr/bin/env python3
"""run_test_end_test.py <wine root> <runner fixture>: run-test.sh ends a bounded time after its program, whatever
the program started. A native program started from the run (through `start /unix`) holds the run's output past the
wineserver's end: the runner says so, kills what is left of the run and ends with the program's status, in place
of waiting for that program for ever. A failed test program's output ends with its failed tests and their
messages, or without a report with the test that was running, right before the runner's status line: what a log
cut in its middle keeps. Ctrl+C again and again as the program ends (a caller making sure) does not hold the
runner: it ends with the program's status. A program that takes Ctrl+C and goes on is killed a bounded time after
it (RUN_TEST_STOP_WAIT), with a line saying so, and nothing of it is left."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from host_runs import describe_tree

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run-test.sh")
WINE_ROOT = os.path.abspath(sys.argv[1])
FIXTURE = os.path.abspath(sys.argv[2])  # a GoogleTest program that fails or ends early on request
sys.argv[1:3] = []
LINGER = "86399"  # the leftover's sleep, long past any watchdog: the mark it is found by


def leftovers(prefix, mark=None):
    """The processes still running that name the run's prefix in their environment (and hold the mark, if given)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read().split(b"\0")
            with open("/proc/%s/environ" % pid, "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if (mark is None or mark.encode() in cmdline) and ("WINEPREFIX=" + prefix).encode() in environ:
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
        self.assertEqual([], leftovers(prefix, LINGER), "a process of the run outlived its runner")
        self.assertFalse(os.path.exists(prefix), "the passing run's prefix was left behind")


def describe(pid):
    """A process's command line, or that it has gone."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return "%d: %s" % (pid, f.read().replace(b"\0", b" ").decode(errors="replace"))
    except OSError:
        return "%d: gone" % pid


def watched_run(arguments, act, watchdog, env=None):
    """The runner with the arguments, in a session of its own (its output a pipe, its errors kept): act(run, timer)
    while it runs, then its end, or its group killed at the watchdog (in seconds; its processes told first).
    Gives (ended before the watchdog, status, its errors)."""
    tree = []
    with tempfile.TemporaryFile() as err:
        run = subprocess.Popen([RUNNER] + arguments, stdout=subprocess.PIPE, stderr=err, start_new_session=True,
                               env=env)

        def overdue():
            tree.append(describe_tree(run.pid))
            os.killpg(run.pid, signal.SIGKILL)
        timer = threading.Timer(watchdog, overdue)
        timer.start()
        try:
            act(run, timer)
            run.wait()
            ended = timer.is_alive()
        finally:
            timer.cancel()
            if run.poll() is None:
                os.killpg(run.pid, signal.SIGKILL)
            run.wait()
            run.stdout.close()
            err.seek(0)
            said = err.read().decode(errors="replace")
    return ended, run.returncode, "".join("its processes at the watchdog:\n%s\n" % t for t in tree) + said


class RunnerSignals(unittest.TestCase):
    RUNS = 8  # at once, in each of two rounds: the moment the signals meet the program's end is the machine's
    WATCHDOG = 240.0  # a new template prefix, then the runner's bounds after its program (50 s): no expected time

    def run_interrupted(self, tag, results):
        """A runner whose program prints a line and ends; from that line on, SIGINT to the runner's group every
        0.2 ms, until the runner ends (or the watchdog). Appends (ended, status, stderr)."""
        name = "run_test_signals_%d_%s" % (os.getpid(), tag)

        def interrupt(run, watchdog):
            run.stdout.readline()  # the line is read as it comes: the program ends right after it
            while run.poll() is None and watchdog.is_alive():
                try:
                    os.killpg(run.pid, signal.SIGINT)
                except ProcessLookupError:
                    break
                # Thousands a second, far more than any caller sends; with none between them the runner's shell
                # would do nothing but take them.
                time.sleep(0.0002)
        try:
            results.append(watched_run([WINE_ROOT, name, "C:\\windows\\system32\\cmd.exe", "/c", "echo done"],
                                       interrupt, float(os.environ.get("RUNNER_SIGNALS_WATCHDOG", self.WATCHDOG))))
        finally:
            shutil.rmtree(os.path.join(WINE_ROOT, name), ignore_errors=True)  # kept when Ctrl+C changed its status

    def test_ctrl_c_again_and_again_as_the_program_ends_does_not_hold_the_runner(self):
        for round_ in range(2):
            results = []
            threads = [threading.Thread(target=self.run_interrupted, args=("%d_%d" % (round_, n), results))
                       for n in range(self.RUNS)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            self.assertEqual(self.RUNS, len(results))
            for ended, status, err in results:
                self.assertTrue(ended, "the runner did not end after its program:\n" + err)
                # Its status is the program's (Ctrl+C reaching Wine as it exits may make that 130), as its line says.
                self.assertNotIn("before it wrote the program's status", err)
                if status != 0:
                    self.assertIn("ended with exit status %d;" % status, err)


class RunnerStop(unittest.TestCase):
    STOP_WAIT = 3  # seconds the runner gives its program after Ctrl+C (90 by default)
    WATCHDOG = 240.0  # a new template prefix, then the bounds after the kill: no expected time

    def test_a_program_that_takes_ctrl_c_and_goes_on_is_killed_after_the_bound(self):
        name = "run_test_stop_%d" % os.getpid()
        prefix = os.path.join(WINE_ROOT, name)
        self.addCleanup(lambda: [os.remove(f) for f in (os.path.join(WINE_ROOT, name + end) for end in
                                                             (".xml", ".progress")) if os.path.exists(f)])
        self.addCleanup(shutil.rmtree, prefix, True)
        seen, interrupted = [], []

        def interrupt(run, _):
            for line in run.stdout:  # the program took Ctrl+C's handler before it says so
                seen.append(line.decode(errors="replace"))
                if b"taking Ctrl+C and waiting" in line:
                    os.killpg(run.pid, signal.SIGINT)
                    interrupted.append(time.monotonic())
                    break
            run.stdout.read()
        ended, status, said = watched_run(
            [WINE_ROOT, name, FIXTURE, "--gtest_filter=RunnerFixture.IgnoresCtrlC"], interrupt, self.WATCHDOG,
            env=dict(os.environ, RUNNER_FIXTURE="deaf", RUN_TEST_STOP_WAIT=str(self.STOP_WAIT)))
        self.assertTrue(interrupted, "the program never said it waits:\n" + "".join(seen) + said)
        took = time.monotonic() - interrupted[0]
        self.assertTrue(ended, "the runner did not end after it killed its program:\n" + said)
        self.assertIn("run-test: %s: the program had not ended %d s after Ctrl+C; it was killed" %
                      (name, self.STOP_WAIT), said)
        self.assertGreaterEqual(took, self.STOP_WAIT - 0.5, "killed before its bound:\n" + said)
        self.assertNotEqual(0, status, said)
        self.assertIn("ended with exit status %d;" % status, said)
        # A process the kill ended may take a moment to go (its /proc entry lives while it tears down).
        left, deadline = leftovers(prefix), time.monotonic() + 10
        while left and time.monotonic() < deadline:
            time.sleep(0.1)
            left = leftovers(prefix)
        self.assertEqual([], left, "a process of the run outlived its runner:\n" + "\n".join(map(describe, left)))


class RunnerFailures(unittest.TestCase):
    def run_fixture(self, mode):
        """The runner's status and its output's lines, the fixture's tests doing what mode says."""
        name = "run_test_failures_%s_%d" % (mode or "pass", os.getpid())
        self.addCleanup(lambda: [os.remove(f) for f in (os.path.join(WINE_ROOT, name + end) for end in
                                                             (".xml", ".progress")) if os.path.exists(f)])
        self.addCleanup(shutil.rmtree, os.path.join(WINE_ROOT, name), True)
        run = subprocess.run([RUNNER, WINE_ROOT, name, FIXTURE], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, errors="replace", timeout=600, env=dict(os.environ, RUNNER_FIXTURE=mode))
        return name, run.returncode, run.stdout, run.stderr.splitlines()

    def tail(self, name, lines):
        """The runner's lines about the program at the end of its output, up to its status line."""
        self.assertTrue(lines and lines[-1].startswith("run-test: %s ended with exit status 1" % name), lines[-3:])
        at = len(lines) - 1
        while at > 0 and lines[at - 1].startswith("run-test: %s: " % name):
            at -= 1
        return [line[len("run-test: %s: " % name):] for line in lines[at:-1]]

    def test_the_failed_tests_and_their_messages_end_the_output(self):
        name, status, out, err = self.run_fixture("fail")
        self.assertEqual(1, status)
        self.assertIn("host| line 199", out)  # the program's own summary is followed by other lines
        tail = self.tail(name, err)
        self.assertEqual("1 of 5 tests failed: RunnerFixture.FailsWithAMessage", tail[0], tail)
        self.assertEqual("FAILED RunnerFixture.FailsWithAMessage", tail[1])
        text = "\n".join(tail)
        self.assertRegex(text, r"runner_fixture\.cxx:\d+")
        self.assertIn("the first line of the reason", text)
        self.assertIn("its second line", text)
        long_line = [line for line in tail if "a long line" in line]
        self.assertEqual(1, len(long_line), tail)
        self.assertTrue(long_line[0].endswith("...") and len(long_line[0]) < 300, long_line)
        self.assertLess(len(text), 2000, "a summary short enough for a cut log")

    def test_without_a_report_the_test_running_at_the_end_is_named(self):
        name, status, _, err = self.run_fixture("end")
        self.assertEqual(1, status)
        tail = self.tail(name, err)
        self.assertIn("no test report; the test running at the end: RunnerFixture.EndsTheProgram", tail)

    def test_a_passing_program_adds_nothing_and_leaves_nothing(self):
        name, status, out, err = self.run_fixture("")
        self.assertEqual(0, status, err)
        self.assertIn("[  PASSED  ] 5 tests", out)
        self.assertEqual([], [line for line in err if line.startswith("run-test:")])
        self.assertFalse(os.path.exists(os.path.join(WINE_ROOT, name + ".progress")))


if __name__ == "__main__":
    unittest.main(verbosity=2)
