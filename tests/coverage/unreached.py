#!/usr/bin/env python3
"""unreached.py <gcovr json> <notes> <out>: the product's functions that no test from outside reached.

Writes one line a function, "<file>:<line> <name>", followed by its note when notes.txt explains it
(lines "<file>:<function> -- <reason>", the function without its parameters; "*" in it matches any text,
so that "*" alone is every function of the file),
the unexplained ones first; prints the counts. Exits 0: the list is a report, not a check."""
import fnmatch
import json
import re
import subprocess
import sys


def demangle(names):
    if not names:
        return []
    done = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True)
    return done.stdout.splitlines()


NAME = re.compile(r"velalink::unpack::Name<\d+u>\{char \[\d+\]\{((?:\(char\)\d+(?:, )?)*)\}\}")


def readable(name):
    # The request records' names are template arguments that c++filt spells as lists of characters.
    return NAME.sub(lambda m: '"%s"' % "".join(chr(int(c)) for c in re.findall(r"\(char\)(\d+)", m.group(1))), name)


ANONYMOUS = "(anonymous namespace)"


def bare(name):
    # The qualified name without its parameter list (and what follows it).
    held = name.replace(ANONYMOUS, "\0")
    depth = 0
    for i, c in enumerate(held):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0 and i > 0:
            held = held[:i]
            break
    return held.replace("\0", ANONYMOUS)


def read_notes(path):
    notes = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#") or " -- " not in line:
                continue
            where, reason = line.split(" -- ", 1)
            file, _, function = where.partition(":")
            notes[(file.strip(), function.strip())] = reason.strip()
    return notes


def note_for(notes, file, function):
    if (file, function) in notes:
        return notes[(file, function)]
    for (noted_file, pattern), reason in notes.items():
        # "[" is a character of C++ names here, not a set of characters.
        if noted_file == file and "*" in pattern and fnmatch.fnmatchcase(function, pattern.replace("[", "[[]")):
            return reason
    return None


def main():
    report, notes_path, out = sys.argv[1:4]
    with open(report, encoding="utf-8") as f:
        data = json.load(f)
    found = []
    total = 0
    for entry in data["files"]:
        for function in entry.get("functions", []):
            total += 1
            if function.get("execution_count", 0) == 0:
                found.append((entry["file"], function["lineno"], function["name"]))
    names = [readable(name) for name in demangle([name for _, _, name in found])]
    notes = read_notes(notes_path)
    rows = []
    for (file, line, _), name in zip(found, names):
        note = note_for(notes, file, bare(name))
        rows.append((note is not None, file, line, name, note))
    rows.sort(key=lambda r: (r[0], r[1], r[2]))
    explained = sum(1 for r in rows if r[0])
    with open(out, "w", encoding="utf-8") as f:
        f.write("# %d of the product's %d functions reached by no test from outside: %d unexplained, "
                "%d explained in notes.txt\n" % (len(rows), total, len(rows) - explained, explained))
        for has_note, file, line, name, note in rows:
            f.write("%s:%d %s%s\n" % (file, line, name, "  -- " + note if has_note else ""))
    print("coverage: %d of %d functions unreached from outside (%d unexplained, %d explained in the notes)"
          % (len(rows), total, len(rows) - explained, explained))


if __name__ == "__main__":
    main()
