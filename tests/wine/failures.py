#!/usr/bin/env python3
"""failures.py <name> <report> <progress file>

What run-test.sh prints at the very end of a failed test program's output, right before its "ended with exit
status" line: the failed tests and the start of their messages, from the program's GoogleTest report, short
enough to survive a log that keeps only its head and tail. Without a report (the program crashed, hung or was
stopped), the progress file (the program's "[ RUN ]", "[ OK ]" and "[ FAILED ]" lines, as the runner's output
filter kept them) names the test that was running, and the tests that failed before it.
Every line starts with "run-test: <name>:". Exit status 0, whatever it could read.
"""
import sys
import xml.etree.ElementTree as ET

MOST_TESTS = 10       # failed tests named with their messages
MOST_FAILURES = 3     # failures of each test (a test may fail at several places)
MOST_LINES = 6        # lines of each failure's message
MOST_CHARACTERS = 240  # of each line


def cut(line):
    line = line.rstrip()
    return line if len(line) <= MOST_CHARACTERS else line[:MOST_CHARACTERS - 3] + "..."


def from_report(report):
    """(total, [(test name, [[message lines] of each failure])]) of the report's failed tests; None when it
    cannot be read."""
    try:
        root = ET.parse(report).getroot()
    except (OSError, ET.ParseError):
        return None
    failed, total = [], 0
    for case in root.iter("testcase"):
        total += 1
        problems = case.findall("failure") + case.findall("error")
        if not problems:
            continue
        messages = []
        for problem in problems:
            text = problem.get("message") or problem.text or ""
            messages.append([line for line in text.splitlines() if line.strip()])
        failed.append(("%s.%s" % (case.get("classname", "?"), case.get("name", "?")), messages))
    return total, failed


def from_progress(progress):
    """(the test running at the end or None, [failed tests]) from the kept progress lines."""
    running, failed = None, []
    try:
        with open(progress, encoding="utf-8", errors="replace") as f:
            for line in f:
                mark, _, rest = line.partition("]")
                test = rest.split()[0] if rest.split() else "?"
                if mark.startswith("[ RUN"):
                    running = test
                elif mark.startswith("[       OK"):
                    running = None
                elif mark.startswith("[  FAILED") and running == test:
                    failed.append(test)
                    running = None
    except OSError:
        pass
    return running, failed


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    name, report, progress = sys.argv[1:]
    say = lambda text: print("run-test: %s: %s" % (name, text))
    read = from_report(report)
    if read is None:
        running, failed = from_progress(progress)
        if running:
            say("no test report; the test running at the end: %s" % running)
        else:
            say("no test report; no test was running at the end")
        if failed:
            say("failed before it: %s" % " ".join(failed))
        return 0
    total, failed = read
    if not failed:
        say("every test of its report passed (%d)" % total)
        return 0
    say("%d of %d tests failed: %s" % (len(failed), total, " ".join(test for test, _ in failed)))
    for test, messages in failed[:MOST_TESTS]:
        say("FAILED %s" % test)
        for lines in messages[:MOST_FAILURES]:
            for n, line in enumerate(lines[:MOST_LINES]):
                say(("  " if n == 0 else "    ") + cut(line))
            if len(lines) > MOST_LINES:
                say("    (%d more lines in the report)" % (len(lines) - MOST_LINES))
        if len(messages) > MOST_FAILURES:
            say("  (%d more failures of it in the report)" % (len(messages) - MOST_FAILURES))
    if len(failed) > MOST_TESTS:
        say("%d more failed tests in the report" % (len(failed) - MOST_TESTS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
