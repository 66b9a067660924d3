#!/usr/bin/env python3
"""Runs the Python client's tests against a host:
run_with_host.py <wine-root> <host.exe> <run-test.sh> [<name> <module> [<host argument>...]]

Starts host.exe -SERVE under Wine in a prefix of its own (through run-test.sh), waits until it prints its ports,
runs the tests against 127.0.0.1 and ::1, then the stop tests, which end the host with Ctrl+C and expect every
client to get the quit message. The host's lines are kept in <wine-root>/python_client.host.txt and its settings
folder is <wine-root>/python_client.settings; a passing run removes both.
With a name and a module, the host's prefix, lines and settings take that name and only that module runs (it may end
the host); further arguments go to the host.

The stand-in error-reporting client beside host.exe is registered in the host's prefix (unless the prefix has a
client), so that a fault on any of the library's threads writes crash-report.txt in the settings folder; when there
is one at the end, its path and contents are printed and the run fails.
"""

import os
import shlex
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "wine"))

from host_runs import output_of, printed_ports, stop_group, wait_for_text, windows_path  # noqa: E402

READY = "host: serving VelaLink clients"
START_WATCHDOG = 300.0  # a new Wine prefix on a loaded machine
STOP_WATCHDOG = 120.0
# The machine's error-reporting client, which the library's crash report starts.
REPORT_CLIENT_KEY = r"HKLM\Software\Microsoft\PCHealth\ErrorReporting\DW\Installed"


def host_environment(host, settings):
    """The environment of run-test.sh for the host: message boxes go to a log, the prefix gets the report client
    and the report lands in the settings folder."""
    env = dict(os.environ, APPFRAME_MESSAGE_LOG=windows_path(os.path.join(settings, "messages.log")),
               STANDIN_ERRORREPORT_LOG=windows_path(os.path.join(settings, "crash-report.txt")))
    client = os.path.join(os.path.dirname(os.path.abspath(host)), "errorreport.exe")
    if os.path.exists(client):
        key = shlex.quote(REPORT_CLIENT_KEY)
        env["RUN_TEST_PREPARE"] = ("wine reg query %s /v DW0200 >/dev/null 2>&1 || "
                                   "wine reg add %s /v DW0200 /d %s /f >/dev/null 2>&1"
                                   % (key, key, shlex.quote(windows_path(client))))
    return env


def main():
    wine_root, host, runner = sys.argv[1:4]
    name, only = (sys.argv[4], sys.argv[5]) if len(sys.argv) > 5 else ("python_client", None)
    host_arguments = sys.argv[6:]
    output_path = os.path.join(wine_root, name + ".host.txt")
    settings = os.path.join(wine_root, name + ".settings")
    crash_report = os.path.join(settings, "crash-report.txt")
    shutil.rmtree(settings, ignore_errors=True)
    os.makedirs(settings)
    output = open(output_path, "w")
    process = subprocess.Popen([runner, wine_root, name, host, "-CFGDIR:" + windows_path(settings), "-SERVE"]
                               + host_arguments, stdout=output, stderr=subprocess.STDOUT,
                               env=host_environment(host, settings), start_new_session=True)
    code = 1
    try:
        code = run_tests(output_path, process, only, crash_report)
    finally:
        stop_group(process, STOP_WATCHDOG)  # Ctrl+C: the host ends through the application's exit path
        output.close()
    if os.path.exists(crash_report):
        with open(crash_report, encoding="utf-8", errors="replace") as f:
            print("the host reported a fault (exit status %d); its crash report, %s:\n%s"
                  % (process.returncode, crash_report, f.read()), file=sys.stderr)
        code = 1
    elif process.returncode != 0:
        print("the host ended with exit status %d (no crash report at %s)" % (process.returncode, crash_report),
              file=sys.stderr)
    if code in (0, 77):
        os.unlink(output_path)
        shutil.rmtree(settings, ignore_errors=True)
    else:
        messages = os.path.join(settings, "messages.log")
        if os.path.exists(messages):
            print("the messages the host logged in place of boxes:\n" + output_of(messages), file=sys.stderr)
        print("the host's lines are kept in %s, its settings folder in %s" % (output_path, settings), file=sys.stderr)
    return code


def run_tests(output_path, process, only, crash_report):
    """The run's exit status: 0 passed, 1 failed, 77 everything skipped."""
    ports = wait_for_ports(output_path, process)
    if ports is None:
        return 1
    os.environ.update({"VELALINK_PORT_IPV4": str(ports[4]), "VELALINK_PORT_IPV6": str(ports[6]),
                       "VELALINK_HOST_OUTPUT": output_path, "VELALINK_HOST_GROUP": str(process.pid),
                       "VELALINK_CRASH_REPORT": crash_report})
    sys.path.insert(0, HERE)
    loader = unittest.TestLoader()
    runner_ = unittest.TextTestRunner(verbosity=2)
    if only:
        result = runner_.run(loader.loadTestsFromName(only))
        if result.wasSuccessful() and result.testsRun and len(result.skipped) == result.testsRun:
            return 77  # everything skipped: CTest shows the test as skipped
        return 0 if result.wasSuccessful() else 1
    # The stop tests end the host: they run last.
    main_suite = unittest.TestSuite(t for t in loader.discover(HERE, "test_*.py") if "test_stop" not in str(t))
    ok = runner_.run(main_suite).wasSuccessful()
    ok = runner_.run(loader.loadTestsFromName("test_stop")).wasSuccessful() and ok
    return 0 if ok else 1


def wait_for_ports(path, process):
    text = wait_for_text(path, READY, process, START_WATCHDOG)
    if text is None:
        print("the host ended (%s) before serving, or did not serve within %d s:\n%s"
              % (process.poll(), START_WATCHDOG, output_of(path)), file=sys.stderr)
        return None
    ports = printed_ports(text)
    if 4 in ports and 6 in ports:
        return ports
    print("the host printed no ports:\n" + text, file=sys.stderr)
    return None


if __name__ == "__main__":
    sys.exit(main())
