#!/usr/bin/env python3
"""Runs the Python client's tests against a host:
run_with_host.py <wine-root> <host.exe> <run-test.sh> [<name> <module>]

Starts host.exe -SERVE under Wine in a prefix of its own (through run-test.sh), waits until it prints its ports,
runs the tests against 127.0.0.1 and ::1, then the stop tests, which end the host with Ctrl+C and expect every
client to get the quit message. The host's lines are kept in <wine-root>/python_client.host.txt.
With a name and a module, the host's prefix and lines take that name and only that module runs (it may end the host).
"""

import os
import re
import signal
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
READY = "host: serving VelaLink clients"
START_WATCHDOG = 300.0  # a new Wine prefix on a loaded machine
STOP_WATCHDOG = 120.0


def main():
    wine_root, host, runner = sys.argv[1:4]
    name, only = (sys.argv[4], sys.argv[5]) if len(sys.argv) > 5 else ("python_client", None)
    output_path = os.path.join(wine_root, name + ".host.txt")
    os.makedirs(wine_root, exist_ok=True)
    output = open(output_path, "w")
    process = subprocess.Popen([runner, wine_root, name, host, "-SERVE"], stdout=output,
                               stderr=subprocess.STDOUT, start_new_session=True)
    try:
        ports = wait_for_ports(output_path, process)
        if ports is None:
            return 1
        os.environ.update({"VELALINK_PORT_IPV4": str(ports["4"]), "VELALINK_PORT_IPV6": str(ports["6"]),
                           "VELALINK_HOST_OUTPUT": output_path, "VELALINK_HOST_GROUP": str(process.pid)})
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
    finally:
        stop(process)
        output.close()


def wait_for_ports(path, process):
    deadline = time.monotonic() + START_WATCHDOG
    while time.monotonic() < deadline:
        text = open(path, encoding="utf-8", errors="replace").read()
        if READY in text:
            ports = dict(re.findall(r"VelaLink_Port_IPv([46]) = (\d+)", text))
            if "4" in ports and "6" in ports:
                return {k: int(v) for k, v in ports.items()}
            print("the host printed no ports:\n" + text, file=sys.stderr)
            return None
        if process.poll() is not None:
            print("the host ended (%d) before serving:\n%s" % (process.returncode, text), file=sys.stderr)
            return None
        time.sleep(0.2)
    print("the host did not serve within %d s:\n%s" % (START_WATCHDOG, open(path).read()), file=sys.stderr)
    return None


def stop(process):
    """Ends the host the way Ctrl+C does; only when it will not end is it killed."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGINT)
            process.wait(STOP_WATCHDOG)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            pass
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


if __name__ == "__main__":
    sys.exit(main())
