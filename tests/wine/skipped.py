#!/usr/bin/env python3
"""skipped.py <wine-root> [<marker file>]

Lists the tests that a run skipped, and why, from the GoogleTest reports that
run-test.sh leaves beside the prefixes (<wine-root>/<program>.xml). CTest
counts a program whose tests skipped as passed, so this is the only place the
skips show. With a marker file, only reports written after it count (the
reports of this run). test.sh removes the reports of the programs that
passed once it has listed their skips, and keeps its list in
<wine-root>/../skipped-tests.txt: without reports, that list is shown.
Exit status 0; 1 when a report cannot be read.
"""
import os
import sys
import xml.etree.ElementTree as ET

# How the tests that a parent test runs in a child process of its program skip on their own.
CHILD_ENTRY = ("runs only as a child process", "runs in a child process")


def skips(report):
    """(test name, reason) for every skipped or disabled test of one report."""
    found = []
    for case in ET.parse(report).getroot().iter("testcase"):
        name = "%s.%s" % (case.get("classname", "?"), case.get("name", "?"))
        skipped = case.find("skipped")
        if case.get("result") == "skipped" or skipped is not None:
            text = (skipped.get("message") or skipped.text or "") if skipped is not None else ""
            lines = [line.strip() for line in text.splitlines() if line.strip()]
            # GoogleTest puts the place first ("file:line"), then the test's own message.
            place = lines.pop(0) if len(lines) > 1 else ""
            reason = " ".join(lines) or "(no message)"
            found.append((name, reason + (" [%s]" % place if place else "")))
        elif case.get("status") == "notrun":
            found.append((name, "disabled"))
    return found


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = sys.argv[1]
    since = os.path.getmtime(sys.argv[2]) if len(sys.argv) == 3 else 0
    status, rows, read = 0, [], 0
    names = sorted(n for n in os.listdir(root) if n.endswith(".xml")) if os.path.isdir(root) else []
    for name in names:
        path = os.path.join(root, name)
        if os.path.getmtime(path) < since:
            continue
        read += 1
        try:
            rows += [(name[:-4], test, reason) for test, reason in skips(path)]
        except (ET.ParseError, OSError) as error:
            print("skipped.py: cannot read %s: %s" % (path, error), file=sys.stderr)
            status = 1
    # A test that only a child process of its own program runs skips in the program's own run.
    children = [row for row in rows if row[2].startswith(CHILD_ENTRY)]
    rows = [row for row in rows if not row[2].startswith(CHILD_ENTRY)]
    if not read:
        saved = os.path.join(os.path.dirname(os.path.abspath(root)), "skipped-tests.txt")
        print("Skipped tests: no test reports in %s%s, so nothing to list (run the tests first)"
              % (root, " newer than %s" % sys.argv[2] if since else ""))
        if not since and os.path.isfile(saved):
            # test.sh reads the reports of the programs that passed, keeps the list and removes them.
            print("The last test.sh run's list, %s:" % saved)
            with open(saved, encoding="utf-8", errors="replace") as f:
                sys.stdout.write(f.read())
    elif rows:
        print("Skipped tests (%d):" % len(rows))
        for program, test, reason in rows:
            print("  %s  %s: %s" % (program, test, reason))
    else:
        print("Skipped tests: none (in %d test reports)" % read)
    if children:
        print("Not skips: %d child-process entry points, which skip in their program's own run and run as child "
              "processes of the tests that start them" % len(children))
    return status


if __name__ == "__main__":
    sys.exit(main())
