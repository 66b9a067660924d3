#!/usr/bin/env python3
"""two_hosts_test.py <source folder> <build folder>

Two `demo.sh --host-only -SERVE` runs side by side, as two users' terminals
would start them: each has a Wine prefix and a wineserver of its own and serves
on its own ports; a Windows client started in one run's prefix (as the README
says) reaches that run's host; Ctrl+C (SIGINT to the run's process group, as a
terminal sends it) stops one run through the application's exit path, its
client gets the quit message, while the other keeps serving until SIGTERM to
its script does the same; each run removes its prefix, its settings folder and
its wineserver's folder when it ends, and its lines end in LF.

Then single runs: usage errors of the host and of the demo client (exit 2, one
line saying what is wrong, the kept prefix named), the demo client in a prefix
where no host serves (one line saying how to start one), the demo's build step
reusing the tests' build, SIGHUP, SIGKILL (the host goes with its script), the
prefix line with -CFGDIR, and bench.sh's answer to an unknown benchmark.
"""

import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE, BUILD = (os.path.abspath(p) for p in sys.argv[1:3])
sys.argv[1:3] = []
sys.path.insert(0, os.path.join(SOURCE, "clients", "python"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "wine"))

import velalink  # noqa: E402
from host_runs import describe_tree, kill_group, printed_ports, wait_for_text  # noqa: E402

WINE_ROOT = os.path.join(BUILD, "wine")
BIN = os.path.join(BUILD, "bin")
START_WATCHDOG = 300.0  # a new prefix and a host's start on a loaded machine
WAIT = 60.0  # a watchdog for answers and for a run's end, not an expected time


class Run:
    """One `bash demo.sh --host-only -SERVE` in a process group of its own, its output in a file."""

    def __init__(self, tag, arguments=("--host-only", "-SERVE"), build=False):
        self.output_path = os.path.join(WINE_ROOT, "two_hosts.%s.txt" % tag)
        env = dict(os.environ, BUILD_DIR=BUILD, DEMO_NO_BUILD="0" if build else "1")
        with open(self.output_path, "w") as output:
            self.process = subprocess.Popen(["bash", os.path.join(SOURCE, "demo.sh"), *arguments],
                                            stdout=output, stderr=subprocess.STDOUT, env=env,
                                            start_new_session=True)

    def text(self):
        with open(self.output_path, "rb") as output:
            return output.read().decode("utf-8", errors="replace")

    def remove_output(self):
        os.remove(self.output_path)

    def wait_ready(self):
        text = wait_for_text(self.output_path, "host: main window", self.process, START_WATCHDOG)
        if text is None:
            raise AssertionError("the run did not serve:\n" + self.text())
        self.ports = printed_ports(text)
        self.prefix = re.search(r"host: Wine prefix (.+)", text).group(1).strip()
        self.server_folder = server_folder_name(self.prefix)
        # The folder's own inode while its server runs: once this prefix is gone, another test's new prefix may get
        # its inode, and so a server folder of the same name that is not this run's.
        self.server_inodes = {path: os.stat(path).st_ino for path in server_folders(self.server_folder)}

    def left_server_folders(self):
        """This run's wineserver folders that are still there (not a later one of the same name)."""
        others = other_prefixes_folders(self.prefix)
        found = server_folders(self.server_folder)
        # A new prefix may take both inodes at once, this one's and its folder's: while another run's prefix is
        # named so, the folder is that run's (prefixes listed before and after the look, as they come and go).
        if self.server_folder in others | other_prefixes_folders(self.prefix):
            return []
        if not self.server_inodes:
            return found
        return [path for path in found if path in self.server_inodes and inode_of(path) == self.server_inodes[path]]

    def interrupt(self):
        os.killpg(self.process.pid, signal.SIGINT)

    def signal_script(self, number):
        """A signal to the script alone, as `kill <pid>` sends it."""
        os.kill(self.process.pid, number)

    def wait_end(self):
        try:
            return self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the run did not end within %.0f s; its processes:\n%s\nits output:\n%s" % (
                WAIT, describe_tree(self.process.pid), self.text())) from None

    def kill(self):
        kill_group(self.process)


def run_prefixes(run):
    """The prefixes of the demo.sh run now under the build tree's Wine root: named after the script's process (other
    tests' runs make theirs there meanwhile)."""
    return {n for n in os.listdir(WINE_ROOT) if re.match(r"(host|demo)-\d+-%d$" % run.process.pid, n) and
            os.path.isdir(os.path.join(WINE_ROOT, n))}


def server_folder_name(prefix):
    """The folder the prefix's wineserver makes (named after the prefix's device and inode)."""
    status = os.stat(prefix)
    return "server-%x-%x" % (status.st_dev, status.st_ino)


def other_prefixes_folders(prefix):
    """The server folder names of the prefixes under the Wine root now, but the one given."""
    names = set()
    for name in os.listdir(WINE_ROOT):
        path = os.path.join(WINE_ROOT, name)
        if path != prefix and os.path.isdir(path):
            try:
                names.add(server_folder_name(path))
            except FileNotFoundError:
                pass  # gone meanwhile
    return names


def inode_of(path):
    try:
        return os.stat(path).st_ino
    except FileNotFoundError:
        return None


def server_folders(name):
    uid = os.getuid()
    places = ["/run/user/%d/wine" % uid, "/tmp/.wine-%d" % uid] + glob.glob(
        os.path.join(os.environ.get("TMPDIR", "/tmp"), "wine-*"))
    return [os.path.join(place, name) for place in places if os.path.isdir(os.path.join(place, name))]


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
            # More Ctrl+C while the script cleans up (a caller making sure) do not cut the clean-up short.
            deadline = time.monotonic() + WAIT
            while "host: exit status" not in a.text() and a.process.poll() is None and time.monotonic() < deadline:
                time.sleep(0.01)
            while a.process.poll() is None and time.monotonic() < deadline:
                try:
                    a.interrupt()
                except ProcessLookupError:
                    break  # the script has ended
                time.sleep(0.01)
            self.assertEqual(0, a.wait_end(), a.text())
            self.assertIn("host: exit status 0", a.text())
            self.assertFalse(os.path.exists(a.prefix), "a's prefix was left behind")

            # b serves on: its open session and a new one are answered.
            client_b.sync()
            with velalink.Client(b.ports[4], "127.0.0.1", timeout=WAIT) as late:
                late.sync()

            # SIGTERM to b's script alone (not its group) stops b's host as Ctrl+C does.
            b.signal_script(signal.SIGTERM)
            self.assertTrue(ends_with_quit(client_b), "b's client got no quit message:\n" + b.text())
            self.assertEqual(0, b.wait_end(), b.text())
            self.assertIn("host: exit status 0", b.text())
            self.assertFalse(os.path.exists(b.prefix), "b's prefix was left behind")
            # The settings folders lived in the runs' prefixes, not beside the programs.
            # (Test programs that run meanwhile keep files of their own there: test_<program>.ini.)
            self.assertEqual(set(), {n for n in set(os.listdir(BIN)) - bin_before if not n.startswith("test_")})
            for run in runs:
                self.assertNotIn("\r", run.text(), "a line of the run ends in CR LF")
                self.assertEqual([], run.left_server_folders(), "the wineserver's folder was left behind")
                run.remove_output()
        finally:
            for run in runs:
                run.kill()


class SingleRuns(unittest.TestCase):
    def finish(self, run, status):
        """The run's end, its exit status checked, its output removed; its text."""
        try:
            self.assertEqual(status, run.wait_end(), run.text())
        finally:
            run.kill()
        text = run.text()
        self.assertNotIn("\r", text)
        run.remove_output()
        return text

    def test_the_applications_own_switches_are_passed_on_and_the_run_ends_quietly(self):
        text = self.finish(Run("appswitch", ("--host-only", "-RUN:1", "-SAFEMODE")), 0)
        self.assertNotIn("unknown argument", text)
        self.assertIn("host: VelaLink server published no ports", text)  # safe mode starts no server
        self.assertNotIn("Killed", text)

    def test_usage_errors_exit_2_with_one_line_and_keep_no_prefix(self):
        cases = [
            (("--host-only", "-RUN:abc"), 'host: -RUN wants a number of seconds from 1 to 86400, not "abc"'),
            (("--host-only", "-FPS:5000"), 'host: -FPS wants a number of frames a second from 0 (unpaced) to 1000, '
                                           'not "5000"'),
            (("--host-only", "-SERVE", "--seconds"), 'host: unknown argument "--seconds"; the host takes -SERVE, '),
            (("--host-only", "-SERVE:1"), 'host: unknown argument "-SERVE:1"'),
            (("--host-only", "-SERVE", "-RUN:1"), 'host: "-SERVE" and "-RUN:1" both say how long to run; give one '
                                                  'of -SERVE and -RUN:<seconds>'),
            (("--seconds", "abc"), 'demo: --seconds wants a number of seconds from 1 to 600, not "abc"'),
            (("--seconds", "5x"), 'demo: --seconds wants a number of seconds from 1 to 600, not "5x"'),
        ]
        for number, (arguments, line) in enumerate(cases):
            with self.subTest(arguments=arguments):
                run = Run("usage%d" % number, arguments)
                text = self.finish(run, 2)
                self.assertIn(line, text)
                self.assertNotIn("running frames", text)
                self.assertIn("refused its command line (exit status 2); nothing ran, so no prefix is kept", text)
                self.assertNotIn("kept for a look", text)
                self.assertEqual(run_prefixes(run), set(), text)

    def test_the_demo_client_in_a_prefix_without_a_host_says_how_to_start_one(self):
        name = "demo-nohost-%d" % os.getpid()
        prefix = os.path.join(WINE_ROOT, name)
        try:
            done = subprocess.run(["bash", os.path.join(SOURCE, "tests", "wine", "run-test.sh"), WINE_ROOT, name,
                                   os.path.join(BIN, "velalink_demo.exe")], timeout=START_WATCHDOG,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
            self.assertEqual(1, done.returncode, done.stdout)
            self.assertIn("demo: no VelaLink server serves in this Wine prefix (no port published under "
                          "HKCU\\Software\\Kestrom\\Velatrix v3): start the host with bash demo.sh --host-only -SERVE",
                          done.stdout)
            self.assertNotIn("cannot connect", done.stdout)
        finally:
            if os.path.isdir(prefix):  # kept for a look after the failed run: it goes, with its server's folder
                folder = server_folder_name(prefix)
                subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix))
                for path in server_folders(folder):
                    shutil.rmtree(path, ignore_errors=True)
                shutil.rmtree(prefix, ignore_errors=True)

    def test_a_script_killed_outright_takes_its_host_with_it(self):
        run = Run("kill")
        try:
            run.wait_ready()
            port = run.ports[4]
            run.signal_script(signal.SIGKILL)
            deadline = time.monotonic() + WAIT
            while time.monotonic() < deadline:
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                except OSError:
                    break  # nothing listens: the host is gone
                time.sleep(0.2)
            else:
                self.fail("the host still serves after its script was killed")
            # The watchdog says what it did, and leaves the prefix, not the wineserver's folder.
            said = "was killed; its program was ended and its Wine prefix is kept for a look: " + run.prefix
            deadline = time.monotonic() + WAIT
            while (said not in run.text() or run.left_server_folders()) and time.monotonic() < deadline:
                time.sleep(0.2)
            self.assertIn(said, run.text())
            self.assertEqual([], run.left_server_folders(), "the wineserver's folder was left behind")
            self.assertTrue(os.path.isdir(run.prefix))
        finally:
            run.kill()
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=run.prefix))
            # wineserver -k makes the server's folder when no server runs: it goes too, or a later prefix that
            # gets this one's inode would find it.
            for folder in server_folders(run.server_folder) if hasattr(run, "server_folder") else []:
                shutil.rmtree(folder, ignore_errors=True)
            shutil.rmtree(run.prefix, ignore_errors=True)
            run.remove_output()

    def test_bench_sh_answers_an_unknown_name_with_the_benchmarks_names(self):
        done = subprocess.run(["bash", os.path.join(SOURCE, "bench.sh"), "memory"], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, env=dict(os.environ, BUILD_DIR=BUILD))
        self.assertEqual(2, done.returncode, done.stdout)
        listed = os.listdir(os.path.join(SOURCE, "bench"))
        names = [n.rsplit(".", 1)[0] for ending in ("_bench.cxx", "_bench.py")
                 for n in sorted(n for n in listed if n.endswith(ending))]
        self.assertEqual('bench.sh: no benchmark "memory"; the benchmarks: %s\n' % " ".join(names), done.stdout)
        # The README lists them all.
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as readme:
            listing = re.search(r"`bash bench.sh memory_bench` for one of them \(([^)]*)", readme.read())
        self.assertIsNotNone(listing, "the README lists no benchmarks")
        self.assertEqual(sorted(re.findall(r"`(\w+)`", listing.group(1))), sorted(names))

    def test_the_demo_builds_as_the_tests_do_so_a_demo_reuses_their_build(self):
        # A new tree configured as demo.sh configures it has the settings test.sh relies on.
        with tempfile.TemporaryDirectory() as fresh:
            subprocess.run(["bash", os.path.join(SOURCE, "cmake", "configure.sh"), fresh], check=True)
            with open(os.path.join(fresh, "CMakeCache.txt")) as cache:
                self.assertIn("APPFRAME_WERROR:BOOL=ON", cache.read())
        # demo.sh's build step in the tests' tree finds nothing to do.
        run = Run("build", ("--host-only", "-RUN:x"), build=True)
        text = self.finish(run, 2)
        self.assertIn("ninja: no work to do", text)
        self.assertNotIn("Building", text)
        self.assertEqual(run_prefixes(run), set(), text)

    def test_sighup_stops_the_host_as_ctrl_c_and_the_prefix_line_stays_with_cfgdir(self):
        run = Run("hup")
        try:
            run.wait_ready()
            run.signal_script(signal.SIGHUP)
        finally:
            text = self.finish(run, 0)
        self.assertIn("host: Ctrl+C", text)
        self.assertIn("host: exit status 0", text)
        self.assertFalse(os.path.exists(run.prefix), "the prefix was left behind")
        self.assertEqual([], run.left_server_folders())

        # Given a settings folder the host runs at once, and still says which prefix it runs in.
        text = self.finish(Run("cfgdir", ("--host-only", "-RUN:1", "-CFGDIR:C:\\users")), 0)
        self.assertRegex(text, r"^host: Wine prefix %s/host-" % re.escape(WINE_ROOT))
        self.assertNotIn("first run", text)
        self.assertIn("host: shut-down complete", text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
