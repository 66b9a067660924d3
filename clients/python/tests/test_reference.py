"""The package's tables agree with the protocol reference (clients/PROTOCOL.md), which the server's own test keeps
true to the server: every request at its id, size and field offsets, every reply by name with its fields."""

import os
import re
import unittest

import hosted  # noqa: F401 (puts the package on the path)
import velalink as v

REFERENCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "PROTOCOL.md")


def sections(text, marker):
    """Heading text -> the lines under it, for headings that start with marker."""
    found, current = {}, None
    for line in text.splitlines():
        if line.startswith("#"):
            current = line if line.startswith(marker) else None
            if current:
                found[current] = []
        elif current:
            found[current].append(line)
    return found


class Reference(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(REFERENCE, encoding="utf-8") as f:
            cls.text = f.read()

    def test_every_request_has_its_id_size_and_fields(self):
        requests = sections(self.text, "#### `")
        for name, (request_id, size, fields) in v.REQUESTS.items():
            size_text = str(size) if isinstance(size, int) else "%d to %d" % size
            row = re.compile(r"^\| 0x%08X \| %s( \(protocol 4 and later\))? \| %s \|" % (request_id, name, size_text), re.M)
            self.assertRegex(self.text, row, name)
            lines = requests.get("#### `%s`" % name)
            self.assertIsNotNone(lines, name)
            for position, field in enumerate(fields, 1):
                prefix = "| %d | %d | " % (position, field[1])
                self.assertTrue(any(l.startswith(prefix) and "`%s`" % field[0] in l for l in lines), (name, field))

    def test_every_reply_is_described_with_its_fields(self):
        replies = sections(self.text, "### Reply ")
        for reply_id, (name, fields, _) in v.REPLIES.items():
            heading = "### Reply %s: `%s`" % ("0x%X" % reply_id if reply_id > 0xFFFF else reply_id, name)
            self.assertIn(heading, replies)
            for field in fields:
                prefix = "| %d | " % field[1]
                self.assertTrue(any(l.startswith(prefix) and "`%s`" % field[0] in l for l in replies[heading]),
                                (name, field))

    def test_the_units_are_those_of_the_reference(self):
        from velalink.tool import UNITS
        table = self.text[self.text.index("| kind | one unit, by any of its names |"):]
        rows = [set(re.findall(r"`([^`]+)`", line)) for line in table[:table.index("\n\n")].splitlines()[2:]]
        self.assertEqual(sorted(sorted(r) for r in rows), sorted(sorted(u) for u in UNITS))

    def test_every_exception_code_is_in_the_table(self):
        for code, name in v.EXCEPTIONS.items():
            if 33 <= code <= 37:
                continue  # one row for the five parked-aircraft codes
            self.assertRegex(self.text, r"\n\| %d \| %s \|" % (code, name))


if __name__ == "__main__":
    unittest.main()
