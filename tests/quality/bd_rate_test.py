"""The quality lab's BD-rate on curves whose answer is known."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench",
                                "quality"))
try:
    import numpy  # noqa: F401 - the lab's own dependency
except ImportError:
    print("python3-numpy is missing")
    sys.exit(77)  # ctest's skip code
from lab import bd_rate  # noqa: E402

ANCHOR = [(1_000_000, 40.0), (2_000_000, 42.0), (4_000_000, 44.0)]

# (row, test curve, BD-rate in % or None). Points come in any order; the lab sorts them.
CASES = [
    ("the same curve", list(reversed(ANCHOR)), 0.0),
    ("half the bits at every quality", [(b // 2, q) for b, q in ANCHOR], -50.0),
    ("curves that share less than 0.2 dB", [(1_000_000, 43.9), (2_000_000, 46.0)], None),
]


class BdRate(unittest.TestCase):
    def test_known_curves(self):
        for row, test, expected in CASES:
            with self.subTest(row):
                got = bd_rate(ANCHOR, test)
                if expected is None:
                    self.assertIsNone(got)
                else:
                    self.assertAlmostEqual(got, expected, places=6)


if __name__ == "__main__":
    unittest.main()
