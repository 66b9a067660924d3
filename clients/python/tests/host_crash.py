"""A fault on one of the library's threads of a host that run_with_host.py started is reported: the run prints the
crash report's path and contents, which the stand-in error-reporting client wrote in the host's settings folder, and
fails. The host loads the end-to-end tests' add-on that hands the background thread a faulting job.

Run as the CTest test clients/python/crash: host_crash.py <wine-root> <host.exe> <run-test.sh> <crash add-on>
(ReportWritten is what run_with_host.py runs against that host: it waits for the report, then the run stops the
host)."""

import os
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "wine"))

from host_runs import windows_path  # noqa: E402

NAME = "python_crash"
WATCHDOG = 120.0  # the report client is a Wine program of its own, on a loaded machine


class ReportWritten(unittest.TestCase):
    def test_the_report_client_writes_the_report(self):
        report = os.environ.get("VELALINK_CRASH_REPORT")
        if not report:
            raise unittest.SkipTest("no host started by run_with_host.py")
        deadline = time.monotonic() + WATCHDOG
        while time.monotonic() < deadline:
            if os.path.exists(report) and os.path.getsize(report):
                return
            time.sleep(0.2)
        self.fail("no crash report at %s after %d s" % (report, WATCHDOG))


class CrashReportOfTheHost(unittest.TestCase):
    def test_a_fault_on_a_library_thread_is_printed_with_its_report(self):
        wine_root, host, runner, addon = ARGUMENTS
        settings = os.path.join(wine_root, NAME + ".settings")
        report = os.path.join(settings, "crash-report.txt")
        run = subprocess.run([sys.executable, os.path.join(HERE, "run_with_host.py"), wine_root, host, runner, NAME,
                              "host_crash.ReportWritten", "-LOAD:" + windows_path(addon)],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=WATCHDOG + 600)
        self.assertEqual(run.returncode, 1, run.stdout)
        self.assertIn("ReportWritten.test_the_report_client_writes_the_report) ... ok", run.stdout)
        heading = "its crash report, %s:\n" % report
        self.assertIn(heading, run.stdout)
        printed = run.stdout.split(heading, 1)[1]
        self.assertIn("size=40092\n", printed)
        self.assertRegex(printed, r"process_id=\d+\nthread_id=\d+\n")
        self.assertRegex(printed, r"host_path=.*host\.exe\n")
        self.assertIn("process_handle=1\n", printed)
        self.assertTrue(os.path.exists(report), report)
        # The failed run keeps what it names: removed here, as the run was meant to fail.
        shutil.rmtree(settings, ignore_errors=True)
        shutil.rmtree(os.path.join(wine_root, NAME), ignore_errors=True)
        os.unlink(os.path.join(wine_root, NAME + ".host.txt"))


if __name__ == "__main__":
    ARGUMENTS = sys.argv[1:5]
    unittest.main(argv=sys.argv[:1], verbosity=2)
