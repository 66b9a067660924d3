#!/usr/bin/env python3
"""The skipped-tests list that test.sh prints: skipped.py run on GoogleTest reports as run-test.sh leaves them."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "skipped.py")

# A report as GoogleTest writes it: a passed test, a skipped one with its message, a child-process entry point
# and a disabled test.
REPORT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="4" failures="0" disabled="1" errors="0" name="AllTests">
  <testsuite name="CabinetIndex" tests="4" failures="0" disabled="1" skipped="2" errors="0">
    <testcase name="Reads" status="run" result="completed" classname="CabinetIndex" />
    <testcase name="Corpus" status="run" result="skipped" classname="CabinetIndex">
      <skipped message="../platform/files/cabinet_index_test.cxx:24&#x0A;the cabinet corpus is missing: create the folder /nowhere/cabinets"><![CDATA[../platform/files/cabinet_index_test.cxx:24
the cabinet corpus is missing: create the folder /nowhere/cabinets]]></skipped>
    </testcase>
    <testcase name="Child" status="run" result="skipped" classname="AbortChild">
      <skipped message="../x_test.cxx:9&#x0A;runs only as a child process"><![CDATA[]]></skipped>
    </testcase>
    <testcase name="DISABLED_Slow" status="notrun" result="suppressed" classname="CabinetIndex" />
  </testsuite>
</testsuites>
"""


def run(*arguments):
    done = subprocess.run([sys.executable, SCRIPT, *arguments], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)
    return done.returncode, done.stdout


class Skipped(unittest.TestCase):
    def test_lists_skips_with_reasons_and_counts_child_entry_points(self):
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "test_platform_files.xml"), "w") as report:
                report.write(REPORT)
            status, out = run(root)
            self.assertEqual(0, status, out)
            self.assertIn("Skipped tests (2):", out)
            self.assertIn("test_platform_files  CabinetIndex.Corpus: the cabinet corpus is missing: create the "
                          "folder /nowhere/cabinets [../platform/files/cabinet_index_test.cxx:24]", out)
            self.assertIn("CabinetIndex.DISABLED_Slow: disabled", out)
            # The child-process entry point is not listed, and its closing line does not count it as a skip.
            self.assertNotIn("AbortChild", out)
            self.assertRegex(out.splitlines()[-1], r"^Not skips: 1 child-process entry points, ")
            self.assertNotIn("Reads", out)

    def test_only_reports_newer_than_the_marker_count_and_a_broken_report_is_named(self):
        with tempfile.TemporaryDirectory() as root:
            old = os.path.join(root, "test_old.xml")
            with open(old, "w") as report:
                report.write(REPORT)
            past = time.time() - 60
            os.utime(old, (past, past))
            marker = os.path.join(root, ".marker")
            open(marker, "w").close()
            os.utime(marker, (past + 30, past + 30))
            self.assertIn("Skipped tests: no test reports in %s newer than %s" % (root, marker), run(root, marker)[1])
            with open(os.path.join(root, "test_broken.xml"), "w") as report:
                report.write("<testsuites><testsuite>")
            status, out = run(root, marker)
            self.assertEqual(1, status)
            self.assertIn("cannot read", out)
            self.assertIn("test_broken.xml", out)

    def test_a_folder_without_reports_says_so_and_reports_without_skips_say_none(self):
        with tempfile.TemporaryDirectory() as root:
            self.assertEqual((0, "Skipped tests: no test reports in %s, so nothing to list (run the tests first)\n"
                              % root), run(root))
            with open(os.path.join(root, "test_quiet.xml"), "w") as report:
                report.write(REPORT.split("<testcase name=\"Corpus\"")[0] + "</testsuite></testsuites>")
            self.assertEqual((0, "Skipped tests: none (in 1 test reports)\n"), run(root))


if __name__ == "__main__":
    unittest.main(verbosity=2)
