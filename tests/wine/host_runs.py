"""What the Python scripts that run the host through run-test.sh or demo.sh share: its paths under Wine, waiting for
a line of its output, the ports it printed, and the end of the run's process group (the run is started with
start_new_session=True)."""

import os
import re
import signal
import subprocess
import sys
import time


def windows_path(path):
    """The path as programs under Wine name it (drive Z: is the root of the file system)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def printed_ports(text):
    """The ports the host printed for its automatic TCP endpoints, by IP version (4, 6)."""
    return {int(k): int(v) for k, v in re.findall(r"VelaLink_Port_IPv([46]) = (\d+)", text)}


def kill_group(process):
    """Kills the run's process group, unless the run has ended."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


def stop_group(process, watchdog):
    """Ctrl+C to the run's group, as a terminal sends it; killed only when it has not ended within the watchdog
    (what was left of the run is written to stderr first, for a look). The run's exit status."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGINT)
            process.wait(watchdog)
        except ProcessLookupError:
            pass
        except subprocess.TimeoutExpired:
            print("host_runs: the run did not end within %.0f s of Ctrl+C; its processes:\n%s" % (
                watchdog, describe_tree(process.pid)), file=sys.stderr)
    kill_group(process)
    return process.returncode


def describe_tree(pid, depth=0):
    """pid and its descendants, one line each: state, ignored signals, what each thread waits in, command line."""
    def read(path):
        try:
            with open(path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""
    status = read("/proc/%d/status" % pid)
    fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
    threads = sorted(os.listdir("/proc/%d/task" % pid)) if os.path.isdir("/proc/%d/task" % pid) else []
    waits = sorted({read("/proc/%d/task/%s/wchan" % (pid, t)) or "-" for t in threads})
    line = "%s%d %s state=%s ignored=%s threads=%d waits=%s: %s" % (
        "  " * depth, pid, fields.get("Name", "?").strip(), fields.get("State", "?").strip(),
        fields.get("SigIgn", "?").strip(), len(threads), ",".join(waits),
        read("/proc/%d/cmdline" % pid).replace("\0", " ")[:200])
    children = []
    for t in threads:
        children += [int(c) for c in read("/proc/%d/task/%s/children" % (pid, t)).split()]
    return "\n".join([line] + [describe_tree(c, depth + 1) for c in children])


def wait_for_text(path, marker, process, watchdog):
    """The run's output (the file at path) once it holds marker; None when the run ended or the watchdog ran out
    first."""
    deadline = time.monotonic() + watchdog
    while True:
        ended = process.poll() is not None
        text = output_of(path)
        if marker in text:
            return text
        if ended or time.monotonic() > deadline:
            return None
        time.sleep(0.2)


def output_of(path):
    with open(path, encoding="utf-8", errors="replace") as output:
        return output.read()
