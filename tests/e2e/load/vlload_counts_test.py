"""The load clients' count of a connection's replies a second, on arrivals made up here (no host): a connection
credited with the answers of the window's frames it got, in whatever writes they came."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vlload  # noqa: E402


class Window:
    start, end = 10.0, 15.0


FRAME = 1.0 / vlload.FPS


def frame_keys(first, last):
    """The frames from first to last (numbers), each at its time: 10 s is frame 600."""
    return [(n, n * FRAME) for n in range(first, last + 1)]


def figures(connections):
    """arrival_figures of a process whose connections got these (key, arrival time) lists."""
    frames = vlload.FirstSeen()
    arrivals = []
    for got in connections:
        a = vlload.Arrivals(frames)
        for key, at in sorted(got, key=lambda kv: kv[1]):
            a.note(at, Window, key)
        arrivals.append(a)
    return vlload.arrival_figures(arrivals, vlload.Turns(), Window.end + vlload.FirstSeen.GRACE_S, Window)


def every_frame():
    """Written the frame it is due, a millisecond later."""
    return [(n, at + 0.001) for n, at in frame_keys(540, 960)]


def in_writes(every, late=0.0, skip=()):
    """Gathered: the frames since the last write go in one write every `every` frames, `late` seconds after the
    last of them, less the frames in skip; the last write before the window holds frame 599, its last frame."""
    out, pending = [], []
    for n, at in frame_keys(540, 960):
        if n not in skip:
            pending.append(n)
        if (n - 599) % every == 0:
            out += [(k, at + late) for k in pending]
            pending = []
    return out


class CountsTest(unittest.TestCase):
    def test_the_replies_of_the_windows_frames(self):
        # (what the second connection got, its replies a second, its replies read within the window at most)
        cases = [
            ("every frame", every_frame(), 60.0, 60.2),
            # Written every 7 frames: the write holding frames 894 to 899 (the window ends at 900) comes after it.
            ("in writes of 7, the last after the window", in_writes(7, late=0.004), 60.0, 59.0),
            ("in writes of 7, one frame never sent", in_writes(7, late=0.004, skip=(700,)), 59.8, 59.0),
            ("five frames never sent", [kv for kv in every_frame() if not 700 <= kv[0] < 705], 59.0, 59.2),
            # Its last frames came later than the grace: not read.
            ("the window's last write past the grace",
             [kv for kv in in_writes(7, late=0.004) if kv[0] < 894], 58.8, 59.0),
        ]
        for name, got, rate, arrived_at_most in cases:
            with self.subTest(name):
                f = figures([every_frame(), got])
                self.assertAlmostEqual(f["slowest"], rate, delta=0.05)
                self.assertLessEqual(f["slowest_arrived"], arrived_at_most)
                self.assertAlmostEqual(f["mean"], (60.0 + rate) / 2, delta=0.05)

    def test_equal_answers_of_two_frames_are_two_replies(self):
        # The aircraft stood still for a frame: frames 700 and 701 sent the same bytes.
        got = [("same" if n in (700, 701) else n, at) for n, at in every_frame()]
        self.assertAlmostEqual(figures([got, got])["slowest"], 60.0, delta=0.05)
        one_lost = [kv for kv in got if kv[1] != 701 * FRAME + 0.001]
        self.assertAlmostEqual(figures([got, one_lost])["slowest"], 59.8, delta=0.05)

    def test_the_gap_ends_at_the_window(self):
        # Nothing after frame 880 within the window: 20 frames and the wait to the window's end, whatever the
        # grace read after it.
        got = [kv for kv in every_frame() if kv[0] <= 880 or kv[1] > Window.end]
        f = figures([got])
        self.assertAlmostEqual(f["gap_frames"], (Window.end - (880 * FRAME + 0.001)) * vlload.FPS, delta=0.01)


if __name__ == "__main__":
    unittest.main()
